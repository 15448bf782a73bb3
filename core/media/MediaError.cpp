#include "media/MediaError.hpp"

#include "media/FfmpegSupport.hpp"

namespace ostraline {

MediaError::MediaError(std::string message, int code, Kind kind)
    : message_(std::move(message))
    , code_(code)
    , kind_(kind) {}

MediaError MediaError::fromCode(const std::string& context, int code) {
    return MediaError(context + ": " + ffmpeg::errorText(code), code);
}

MediaError MediaError::cancelledError() {
    return MediaError("cancelled", 0, Kind::cancelled);
}

} // namespace ostraline
