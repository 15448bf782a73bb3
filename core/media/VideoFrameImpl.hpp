#pragma once
// Private to the media layer: what a VideoFrame holds.
#ifndef OSTRALINE_INSIDE_MEDIA
#error "media/VideoFrameImpl.hpp is internal to ostraline::media"
#endif

#include "media/FfmpegSupport.hpp"
#include "media/VideoFrame.hpp"

namespace ostraline {

struct VideoFrame::Impl {
    ffmpeg::FramePtr frame; // AV_PIX_FMT_BGRA, one plane
};

} // namespace ostraline
