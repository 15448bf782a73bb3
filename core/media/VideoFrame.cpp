/*
 * Owns one FFmpeg frame of BGRA pixels and reports its size, stride and memory, treating an object
 * without pixels as an empty 0 × 0 picture.
 */
#include "media/VideoFrame.hpp"

#include "media/VideoFrameImpl.hpp"

namespace ostraline {

VideoFrame::VideoFrame() = default;
VideoFrame::~VideoFrame() = default;
VideoFrame::VideoFrame(VideoFrame&&) noexcept = default;
VideoFrame& VideoFrame::operator=(VideoFrame&&) noexcept = default;
VideoFrame::VideoFrame(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

VideoFrame VideoFrame::allocate(int width, int height) {
    if (width <= 0 || height <= 0)
        throw MediaError("invalid frame size " + std::to_string(width) + "x" + std::to_string(height));
    auto impl = std::make_unique<Impl>();
    impl->frame = ffmpeg::makeFrame();
    impl->frame->format = AV_PIX_FMT_BGRA;
    impl->frame->width = width;
    impl->frame->height = height;
    // FFmpeg sizes the buffer from the format, width and height, so they must be set first.
    // Alignment 0 lets it choose one for the CPU, so a row can take more than width × 4 bytes.
    ffmpeg::check(av_frame_get_buffer(impl->frame.get(), 0), "cannot allocate a frame");
    return VideoFrame(std::move(impl));
}

bool VideoFrame::isEmpty() const {
    return !impl_ || !impl_->frame || !impl_->frame->data[0];
}
int VideoFrame::width() const {
    return isEmpty() ? 0 : impl_->frame->width;
}
int VideoFrame::height() const {
    return isEmpty() ? 0 : impl_->frame->height;
}
int VideoFrame::stride() const {
    return isEmpty() ? 0 : impl_->frame->linesize[0];
}

// May move the pixels to a new buffer when another frame shares them, so pointers taken earlier
// can go stale.
std::uint8_t* VideoFrame::data() {
    if (isEmpty()) return nullptr;
    // Pixels handed out for writing must not be shared with another frame.
    ffmpeg::check(av_frame_make_writable(impl_->frame.get()), "cannot make a frame writable");
    return impl_->frame->data[0];
}

const std::uint8_t* VideoFrame::data() const {
    return isEmpty() ? nullptr : impl_->frame->data[0];
}

} // namespace ostraline
