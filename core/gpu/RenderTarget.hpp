#pragma once

#include "gpu/GpuTexture.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostraline {

/// A picture to draw into: a framebuffer with one RGBA8 colour texture, read back as 8-bit BGRA.
///
/// Channel order: like every `GpuTexture`, the target stores BGRA bytes in RGBA8 storage, so a fragment
/// shader drawing into a target writes its colour swapped: `fragColor = colour.bgra`. Readback then
/// copies bytes unchanged (BGRA transfers are the slow path on Mesa), and sampling the target's texture
/// returns true colours again (its swizzle swaps back).
///
/// Rows: GL framebuffers are bottom-up. Drawn with clip-space y = +1 at the top of the picture (as the
/// full-screen triangle's texture coordinates assume), the top of the picture lands in texel row
/// height − 1; `readBgra` flips rows so that its row 0 is the top. Sampling a target's texture at t = 0
/// therefore reads the bottom row.
///
/// Readback goes through a pixel-pack buffer the target owns (made on first use), and blocks until the
/// GPU has finished drawing into the target.
///
/// Context and thread: as `GpuTexture`. `bind()` changes the draw framebuffer and the viewport and leaves
/// them; readback puts the read framebuffer and the pack buffer back as it found them. Move-only.
class RenderTarget {
public:
    /// Makes a width × height target. Throws `GpuError` (noGpuDevice, textureUnavailable,
    /// framebufferIncomplete).
    RenderTarget(int width, int height);
    ~RenderTarget();
    RenderTarget(RenderTarget&& other) noexcept;
    RenderTarget& operator=(RenderTarget&& other) noexcept;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    /// Binds the framebuffer for drawing and sets the viewport to the whole target.
    void bind() const;

    /// Binds the target and clears it to the colour (r, g, b, a), each 0 to 1, as the picture's colour:
    /// the channel swap of the storage is applied here.
    void clear(float r, float g, float b, float a) const;

    /// Copies the picture into `out`: `height()` rows of `bytesPerRow` bytes (at least 4 × `width()`), BGRA,
    /// top row first; bytes past 4 × width in each row are left alone. Throws `GpuError` (transferFailed)
    /// when `out` is too small, `bytesPerRow` is below 4 × width, or the pixel buffer cannot be mapped.
    void readBgra(std::span<std::uint8_t> out, std::size_t bytesPerRow);

    /// The picture as tightly packed BGRA rows (4 × width bytes each), top row first.
    std::vector<std::uint8_t> readBgra();

    int width() const noexcept { return texture_.width(); }
    int height() const noexcept { return texture_.height(); }
    const GpuTexture& texture() const noexcept { return texture_; }
    /// The GL framebuffer name.
    unsigned framebuffer() const noexcept { return framebuffer_; }

private:
    void release() noexcept;

    GpuTexture texture_;
    unsigned framebuffer_ = 0;
    unsigned packBuffer_ = 0;
};

} // namespace ostraline
