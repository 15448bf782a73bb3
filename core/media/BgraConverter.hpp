#pragma once
// Private to the media layer: conversion between decoded or encoder pictures and BGRA, with the
// colour matrix each side declares, and a pool for the BGRA pictures that readers hand out.
#ifndef OSTRALINE_INSIDE_MEDIA
#error "media/BgraConverter.hpp is internal to ostraline::media"
#endif

#include "media/FfmpegSupport.hpp"
#include "media/VideoFrame.hpp"

namespace ostraline::ffmpeg {

// BT.709 for HD and larger pictures, BT.601 below, where a file does not say.
AVColorSpace colourSpaceOrDefault(AVColorSpace declared, int height);

class BgraConverter {
public:
    // Decoded picture → new BGRA frame (alpha 255 where the source has none).
    VideoFrame toBgra(const AVFrame& source);
    // BGRA pixels → `target`, whose format, size, colorspace and color_range are set.
    void fromBgra(const BgraView& source, AVFrame& target);

private:
    SwsContext* context(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                        AVPixelFormat dstFormat, AVColorSpace space, bool fullRange, bool toRgb);

    struct PoolDeleter {
        void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
    };
    SwsPtr sws_;
    int key_[6] = {};
    AVColorSpace keySpace_ = AVCOL_SPC_UNSPECIFIED;
    bool keyRange_ = false;
    std::unique_ptr<AVBufferPool, PoolDeleter> pool_;
    int poolWidth_ = 0;
    int poolHeight_ = 0;
};

} // namespace ostraline::ffmpeg
