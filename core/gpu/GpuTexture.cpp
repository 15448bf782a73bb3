/*
 * Creates one-level GL textures and copies rows of pixels into them. The constructor allocates
 * storage and sets the sampling state once; upload() then stages rows in a pixel-unpack buffer and
 * has GL copy them into that storage. An id_ of 0 marks an empty object, as a move or release()
 * leaves it. PixelStoreGuard surrounds the GL work of the constructor and upload() and restores
 * the bindings on return and on a throw, whereas bind() leaves its changes in place.
 */
#include "gpu/GpuTexture.hpp"

#include "gpu/GlErrors.hpp"
#include "gpu/GpuContext.hpp"
#include "gpu/GpuError.hpp"
#include "gpu/PixelStoreGuard.hpp"

#include <cstring>
#include <epoxy/gl.h>
#include <string>
#include <utility>

namespace ostraline {

GpuTexture::GpuTexture(int width, int height) {
    GpuContext::requireCurrent();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Both sides are checked before a texture name is generated, so this throw leaves nothing to
    // delete.
    if (width < 1 || height < 1 || width > maxSize || height > maxSize)
        throw GpuError(GpuError::Kind::textureUnavailable, "size " + std::to_string(width) + " x " +
                                                               std::to_string(height) + " outside 1 ... " +
                                                               std::to_string(maxSize));
    drainGlErrors();
    PixelStoreGuard guard(PixelDirection::unpack);
    // With an unpack buffer bound, the null pointer passed to glTexImage2D would mean offset 0 in
    // that buffer instead of storage without data.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glGenTextures(1, &id_);
    owned_ = true;
    width_ = width;
    height_ = height;
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // The storage holds B, G, R, A in its r, g, b, a channels: sampling swaps them back.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
    // Green and alpha keep their default mapping. For example, the bytes 10, 20, 30, 255 (B, G, R,
    // A) are stored as r = 10 and b = 30, and a shader samples r = 30, g = 20, b = 10.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
    if (std::string error = takeGlError(); !error.empty()) {
        // A constructor that throws never gets its destructor run, so the new texture must be
        // deleted by hand.
        release();
        throw GpuError(GpuError::Kind::textureUnavailable, error);
    }
}

GpuTexture GpuTexture::fromBgra(std::span<const std::uint8_t> bytes, int width, int height,
                                std::size_t bytesPerRow) {
    // If upload() throws, the destructor of this local deletes the texture again.
    GpuTexture texture(width, height);
    texture.upload(bytes, bytesPerRow);
    return texture;
}

GpuTexture GpuTexture::borrow(unsigned id, int width, int height) {
    GpuTexture texture;
    texture.id_ = id;
    texture.width_ = width;
    texture.height_ = height;
    texture.owned_ = false;
    return texture;
}

GpuTexture::~GpuTexture() {
    release();
}

GpuTexture::GpuTexture(GpuTexture&& other) noexcept
    : id_(std::exchange(other.id_, 0))
    , unpackBuffer_(std::exchange(other.unpackBuffer_, 0))
    , width_(std::exchange(other.width_, 0))
    , height_(std::exchange(other.height_, 0))
    , owned_(std::exchange(other.owned_, false)) {}

GpuTexture& GpuTexture::operator=(GpuTexture&& other) noexcept {
    if (this != &other) {
        // The names held so far are deleted first, because the exchanges below overwrite them.
        release();
        id_ = std::exchange(other.id_, 0);
        unpackBuffer_ = std::exchange(other.unpackBuffer_, 0);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

// The unpack buffer is deleted even for a borrowed texture, since upload() made it here; the
// texture itself only when owned. Clearing the names makes a second call harmless. Width and
// height keep their values.
void GpuTexture::release() noexcept {
    if (unpackBuffer_ != 0) glDeleteBuffers(1, &unpackBuffer_);
    if (owned_ && id_ != 0) glDeleteTextures(1, &id_);
    unpackBuffer_ = 0;
    id_ = 0;
    owned_ = false;
}

void GpuTexture::upload(std::span<const std::uint8_t> bytes, std::size_t bytesPerRow) {
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    const std::size_t height = static_cast<std::size_t>(height_);
    // This check must come before the size check below: a moved-from texture has height 0, and
    // height - 1 would wrap around in std::size_t.
    if (id_ == 0) throw GpuError(GpuError::Kind::transferFailed, "the texture is empty");
    if (bytesPerRow < rowBytes)
        throw GpuError(GpuError::Kind::transferFailed, "rows of " + std::to_string(bytesPerRow) +
                                                           " bytes are shorter than " +
                                                           std::to_string(rowBytes));
    // The last row needs no padding. For 3 x 2 pixels with 16 bytes per row, rowBytes is 12 and 1
    // * 16 + 12 = 28 bytes are enough, not 32.
    if (bytes.size() < (height - 1) * bytesPerRow + rowBytes)
        throw GpuError(GpuError::Kind::transferFailed,
                       std::to_string(bytes.size()) + " bytes are too few for " + std::to_string(width_) +
                           " x " + std::to_string(height_) + " pixels");
    drainGlErrors();
    PixelStoreGuard guard(PixelDirection::unpack);
    if (unpackBuffer_ == 0) glGenBuffers(1, &unpackBuffer_);
    const auto total = static_cast<GLsizeiptr>(rowBytes * height);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer_);
    // New storage each time, so that the copy never waits for the previous upload to be consumed.
    glBufferData(GL_PIXEL_UNPACK_BUFFER, total, nullptr, GL_STREAM_DRAW);
    auto* mapped = static_cast<std::uint8_t*>(
        glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, total, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    if (mapped == nullptr)
        throw GpuError(GpuError::Kind::transferFailed, "cannot map the pixel-unpack buffer");
    if (bytesPerRow == rowBytes) {
        std::memcpy(mapped, bytes.data(), rowBytes * height);
    } else {
        for (std::size_t y = 0; y < height; ++y)
            std::memcpy(mapped + y * rowBytes, bytes.data() + y * bytesPerRow, rowBytes);
    }
    // GL may not read from a mapped buffer, so the unmap has to precede glTexSubImage2D. A result
    // other than GL_TRUE means the contents were lost; throwing here leaves the old picture in the
    // texture.
    if (glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) != GL_TRUE)
        throw GpuError(GpuError::Kind::transferFailed, "the pixel-unpack buffer was lost");
    glBindTexture(GL_TEXTURE_2D, id_);
    // The null pointer is offset 0 in the bound unpack buffer. Rows lie there without gaps, which
    // matches the row length of 0 and the alignment of 4 set by the guard.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (std::string error = takeGlError(); !error.empty())
        throw GpuError(GpuError::Kind::transferFailed, error);
}

void GpuTexture::bind(unsigned unit) const {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, id_);
}

} // namespace ostraline
