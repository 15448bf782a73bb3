/*
 * Builds the error for a failed FFmpeg call from its context and code.
 */
#include "media/MediaError.hpp"

#include "media/FfmpegSupport.hpp"

namespace ostraline {

MediaError MediaError::fromCode(const std::string& context, int code) {
    return MediaError(context + ": " + ffmpeg::errorText(code), code);
}

} // namespace ostraline
