/*
 * Converts decoded pictures to BGRA, and BGRA pixels to an encoder's picture format, through one
 * cached swscale context. Both directions ask context() for the scaler, which is rebuilt only when
 * size, format, matrix or range differ from the last call, so a run of like frames pays for the
 * set-up once. toBgra() draws its output buffers from a pool sized for the current picture, while
 * fromBgra() writes into a frame that the caller has set up. Scaler and pool change during calls,
 * so one converter must not be used from two threads at once.
 */
#include "media/BgraConverter.hpp"

#include "media/VideoFrameImpl.hpp"

#include <thread>

namespace ostraline::ffmpeg {

namespace {

// Unlisted matrices fall to BT.601, among them SMPTE170M, which colourSpaceOrDefault() picks for
// small pictures.
int swsSpace(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_ITU601;
    }
}

constexpr int rowAlignment = 64;

} // namespace

AVColorSpace colourSpaceOrDefault(AVColorSpace declared, int height) {
    // RGB is treated like no declaration, since it names no YUV matrix to convert with.
    if (declared != AVCOL_SPC_UNSPECIFIED && declared != AVCOL_SPC_RESERVED && declared != AVCOL_SPC_RGB)
        return declared;
    // Only the height decides: 1280x720 gives BT.709, 720x576 gives SMPTE170M.
    return height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

SwsContext* BgraConverter::context(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                                   AVPixelFormat dstFormat, AVColorSpace space, bool fullRange, bool toRgb) {
    const int key[6] = {srcW, srcH, srcFormat, dstW, dstH, dstFormat};
    // sws_ is tested first because a failed set-up leaves it null while key_ still describes an
    // earlier scaler.
    if (sws_ && std::equal(key, key + 6, key_) && space == keySpace_ && fullRange == keyRange_)
        return sws_.get();
    sws_.reset(sws_alloc_context());
    if (!sws_) throw MediaError::fromCode("cannot allocate a pixel converter", AVERROR(ENOMEM));
    SwsContext* c = sws_.get();
    av_opt_set_int(c, "srcw", srcW, 0);
    av_opt_set_int(c, "srch", srcH, 0);
    av_opt_set_int(c, "src_format", srcFormat, 0);
    av_opt_set_int(c, "dstw", dstW, 0);
    av_opt_set_int(c, "dsth", dstH, 0);
    av_opt_set_int(c, "dst_format", dstFormat, 0);
    av_opt_set_int(c, "sws_flags", SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, 0);
    // hardware_concurrency() may return 0 when the count is unknown, which becomes 1 here; 64
    // hardware threads are capped to 16.
    av_opt_set_int(c, "threads", std::max(1u, std::min(std::thread::hardware_concurrency(), 16u)), 0);
    int rc = sws_init_context(c, nullptr, nullptr);
    if (rc < 0) {
        sws_.reset();
        throw MediaError::fromCode(std::string("cannot convert pixels from ") +
                                       av_get_pix_fmt_name(srcFormat) + " to " +
                                       av_get_pix_fmt_name(dstFormat),
                                   rc);
    }
    const int* coefficients = sws_getCoefficients(swsSpace(space));
    const int* rgb = sws_getCoefficients(SWS_CS_DEFAULT);
    // The arguments are source table and range, then destination table and range, so the two
    // branches mirror each other. The BGRA side is full range in both; the declared matrix and
    // range belong to the YUV side. Brightness 0 with contrast and saturation 1 << 16 (1.0 in
    // 16.16 fixed point) leaves the levels alone.
    if (toRgb)
        sws_setColorspaceDetails(c, coefficients, fullRange ? 1 : 0, rgb, 1, 0, 1 << 16, 1 << 16);
    else
        sws_setColorspaceDetails(c, rgb, 1, coefficients, fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
    // Recorded only after the set-up has succeeded, so a later call can match nothing but a
    // finished scaler.
    std::copy(key, key + 6, key_);
    keySpace_ = space;
    keyRange_ = fullRange;
    return c;
}

VideoFrame BgraConverter::toBgra(const AVFrame& source) {
    const int width = source.width, height = source.height;
    // Rounds the row up to a multiple of 64 bytes: a width of 100 needs 400 bytes and gets 448,
    // while 1920 needs 7680 and stays there.
    const int stride = (width * 4 + rowAlignment - 1) / rowAlignment * rowAlignment;
    if (!pool_ || poolWidth_ != width || poolHeight_ != height) {
        // Replacing the pool does not disturb frames handed out earlier: FFmpeg frees the old pool
        // only after its last buffer has come back.
        pool_.reset(av_buffer_pool_init(static_cast<std::size_t>(stride) * height + rowAlignment, nullptr));
        if (!pool_) throw MediaError::fromCode("cannot allocate frames", AVERROR(ENOMEM));
        poolWidth_ = width;
        poolHeight_ = height;
    }
    auto impl = std::make_unique<VideoFrame::Impl>();
    impl->frame = makeFrame();
    AVFrame* out = impl->frame.get();
    // The frame owns this reference, so freeing the frame returns the buffer to the pool for a
    // later picture.
    out->buf[0] = av_buffer_pool_get(pool_.get());
    if (!out->buf[0]) throw MediaError::fromCode("cannot allocate a frame", AVERROR(ENOMEM));
    out->data[0] = out->buf[0]->data;
    out->linesize[0] = stride;
    out->format = AV_PIX_FMT_BGRA;
    out->width = width;
    out->height = height;

    const auto format = static_cast<AVPixelFormat>(source.format);
    const AVColorSpace space = colourSpaceOrDefault(source.colorspace, height);
    SwsContext* c = context(width, height, format, width, height, AV_PIX_FMT_BGRA, space,
                            source.color_range == AVCOL_RANGE_JPEG, true);
    check(sws_scale_frame(c, out, &source), "cannot convert a frame to BGRA");
    return VideoFrame(std::move(impl));
}

void BgraConverter::fromBgra(const BgraView& source, AVFrame& target) {
    // Wrap the caller's pixels without copying; sws only reads them.
    FramePtr in = makeFrame();
    in->format = AV_PIX_FMT_BGRA;
    in->width = source.width;
    in->height = source.height;
    auto* pixels = const_cast<std::uint8_t*>(source.data);
    // A reference that frees nothing, so that sws takes the pixels as they are instead of copying.
    in->buf[0] = av_buffer_create(
        pixels, static_cast<std::size_t>(source.stride) * source.height, [](void*, std::uint8_t*) {}, nullptr,
        AV_BUFFER_FLAG_READONLY);
    if (!in->buf[0]) throw MediaError::fromCode("cannot wrap a BGRA frame", AVERROR(ENOMEM));
    in->data[0] = pixels;
    in->linesize[0] = source.stride;
    // Both sizes are passed, so the picture is scaled when they differ. The target's colorspace is
    // taken as set, without colourSpaceOrDefault().
    SwsContext* c = context(source.width, source.height, AV_PIX_FMT_BGRA, target.width, target.height,
                            static_cast<AVPixelFormat>(target.format), target.colorspace,
                            target.color_range == AVCOL_RANGE_JPEG, false);
    check(sws_scale_frame(c, &target, in.get()), "cannot convert a BGRA frame");
}

} // namespace ostraline::ffmpeg
