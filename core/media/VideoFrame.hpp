#pragma once
// A picture in 32-bit BGRA: four bytes a pixel in memory order blue, green, red, alpha (straight, not
// premultiplied), rows top to bottom, `stride` bytes apart (at least width × 4). This is the layout of
// GL_BGRA / GL_UNSIGNED_BYTE and of X11 32-bit images.

#include "media/MediaTime.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ostraline {

// Borrowed pixels: the caller keeps them alive for the duration of the call it passes them to.
struct BgraView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // bytes from one row to the next

    const std::uint8_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
};

// An owned BGRA picture with its presentation time. Move-only; the pixel memory is reference-counted
// inside FFmpeg's buffer pool and freed with the last frame that uses it. Not shared between threads
// while one of them writes to it.
class VideoFrame {
public:
    VideoFrame();
    ~VideoFrame();
    VideoFrame(VideoFrame&&) noexcept;
    VideoFrame& operator=(VideoFrame&&) noexcept;
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    // A new picture of `width` × `height` pixels, rows aligned for SIMD; contents undefined.
    // Throws MediaError when the size is not positive or memory runs out.
    static VideoFrame allocate(int width, int height);

    bool isEmpty() const;
    int width() const;
    int height() const;
    int stride() const;
    std::uint8_t* data();
    const std::uint8_t* data() const;
    std::uint8_t* row(int y) { return data() + static_cast<std::ptrdiff_t>(y) * stride(); }
    const std::uint8_t* row(int y) const { return data() + static_cast<std::ptrdiff_t>(y) * stride(); }
    BgraView view() const { return {data(), width(), height(), stride()}; }

    // Presentation time in the track's time base, and how long the frame is shown (0 when unknown).
    MediaTime presentationTime() const { return pts_; }
    MediaTime duration() const { return duration_; }
    void setPresentationTime(MediaTime t) { pts_ = t; }
    void setDuration(MediaTime d) { duration_ = d; }

    struct Impl;
    Impl* impl() const { return impl_.get(); }
    explicit VideoFrame(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
    MediaTime pts_;
    MediaTime duration_;
};

} // namespace ostraline
