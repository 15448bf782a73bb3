#pragma once
// Private to the media layer: what Packet and EncodedTrackFormat hold.
#ifndef OSTRALINE_INSIDE_MEDIA
#error "media/PacketImpl.hpp is internal to ostraline::media"
#endif

#include "media/FfmpegSupport.hpp"
#include "media/PacketReader.hpp"

namespace ostraline {

struct EncodedTrackFormat::Impl {
    ffmpeg::CodecParametersPtr parameters;
    AVRational timeBase{1, 1};
};

struct Packet::Impl {
    ffmpeg::PacketPtr packet;
    AVRational timeBase{1, 1};
};

} // namespace ostraline
