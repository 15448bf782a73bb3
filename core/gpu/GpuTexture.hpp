#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostraline {

/// A 2-D, one-level GL texture holding 8-bit BGRA pixels, the byte order that FFmpeg, Cairo and X11 hand
/// us. GL has no BGRA internal format and BGRA transfers are the slow path on Mesa, so the bytes are kept
/// as they are in an RGBA8 texture and the texture's swizzle swaps red and blue when a shader samples it:
/// shaders read true (r, g, b, a) colours and never swap channels themselves.
///
/// Rows: byte row 0 is the top of the picture and becomes texel row 0, so a shader sampling at t = 0 reads
/// the top row (texture coordinates run top-down, as the layout does). Sampling is linear with clamp to
/// edge; the minification filter is GL_LINEAR because a one-level texture with a mipmap filter samples
/// black.
///
/// Uploads go through a pixel-unpack buffer the texture owns (made on first use), so the copy out of the
/// caller's memory is one memcpy and the driver converts nothing.
///
/// Context and thread: made in, used in and destroyed in the GL context current on the calling thread
/// (a `GpuContext` or the preview's). Binding state the methods change (the unpack buffer) is put back
/// to none; the texture binding of the unit used is left changed. Move-only.
class GpuTexture {
public:
    /// Makes a texture of width × height pixels with undefined contents. Throws `GpuError`
    /// (noGpuDevice without a current context, textureUnavailable for a size outside
    /// 1 ... GL_MAX_TEXTURE_SIZE or a driver refusal).
    GpuTexture(int width, int height);

    /// Makes a texture and fills it from memory: `height` rows of `bytesPerRow` bytes, each starting with
    /// 4 × `width` bytes of BGRA pixels, top row first. Throws like the constructor and `upload`.
    static GpuTexture fromBgra(std::span<const std::uint8_t> bytes, int width, int height,
                               std::size_t bytesPerRow);

    /// Wraps a texture that someone else made and owns (the player's frame in the preview): it is never
    /// deleted here, and its sampling state and channel order are left as its owner set them.
    static GpuTexture borrow(unsigned id, int width, int height);

    ~GpuTexture();
    GpuTexture(GpuTexture&& other) noexcept;
    GpuTexture& operator=(GpuTexture&& other) noexcept;
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    /// Replaces the whole picture: `height()` rows of `bytesPerRow` bytes (at least 4 × `width()`), BGRA,
    /// top row first. Throws `GpuError` (transferFailed) when `bytes` is shorter than the picture needs,
    /// `bytesPerRow` is below 4 × width, or the pixel buffer cannot be mapped.
    void upload(std::span<const std::uint8_t> bytes, std::size_t bytesPerRow);

    /// Binds the texture to texture unit `unit` (GL_TEXTURE0 + unit).
    void bind(unsigned unit) const;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    /// The GL texture name, for code that binds it itself (the compositor, a framebuffer).
    unsigned id() const noexcept { return id_; }
    bool ownsTexture() const noexcept { return owned_; }

private:
    GpuTexture() = default;
    void release() noexcept;

    unsigned id_ = 0;
    unsigned unpackBuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool owned_ = false;
};

} // namespace ostraline
