#pragma once
// Private to the media layer: the AAC-LC encoder as the movie and audio file writers use it, with
// planar float input, times counted in samples, and its configuration kept for the track header
// (where the MPEG-4 family of files, the only ones written here, stores it).
#ifndef OSTRALINE_INSIDE_MEDIA
#error "media/AacEncoder.hpp is internal to ostraline::media"
#endif

#include "media/FfmpegSupport.hpp"
#include "media/MovieWriter.hpp"

#include <cstdint>
#include <vector>

namespace ostraline::ffmpeg {

class AacEncoder {
public:
    // Throws MediaError when the settings are out of range or there is no AAC encoder.
    explicit AacEncoder(const AudioEncoderSettings& settings);

    AVCodecContext* context() const { return context_.get(); }
    // Samples per channel of each frame but the last.
    int frameSize() const { return context_->frame_size; }
    // What the track header holds: the same for every encoder made with the same settings.
    std::vector<std::uint8_t> configuration() const;

    // The encoder's one input frame, made ready for `count` samples (at most frameSize()) starting
    // at sample `pts`: its planes are allocated and the caller fills them before sending it.
    // Throws MediaError.
    AVFrame* frame(int count, std::int64_t pts);

private:
    CodecContextPtr context_;
    FramePtr frame_ = makeFrame();
};

} // namespace ostraline::ffmpeg
