/*
 * Draws into a texture through a framebuffer object and reads the result back to memory. The
 * constructor attaches the texture once; bind() or clear() then directs drawing to it, and
 * readBgra() copies the pixels through a pixel-pack buffer into the caller's rows, reversing their
 * order. The texture member manages its own GL name, while release() handles the framebuffer and
 * the pack buffer. A framebuffer_ of 0 marks an empty target, as a move leaves it.
 */
#include "gpu/RenderTarget.hpp"

#include "gpu/GlErrors.hpp"
#include "gpu/GpuError.hpp"
#include "gpu/PixelStoreGuard.hpp"

#include <cstring>
#include <epoxy/gl.h>
#include <string>
#include <utility>

namespace ostraline {

namespace {

std::string framebufferStatusName(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED:
        return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    // This also covers 0, which glCheckFramebufferStatus returns when the check itself fails.
    default:
        return "framebuffer status " + std::to_string(status);
    }
}

} // namespace

// The texture is built first and checks the context and the size, so the GL calls in the body run
// only once both have passed.
RenderTarget::RenderTarget(int width, int height)
    : texture_(width, height) {
    drainGlErrors();
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_.id(), 0);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    // The caller's draw framebuffer is bound again before the status is judged, so it is restored
    // on the failing path too.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // The destructor does not run after a throw from here, so the framebuffer is deleted by
        // hand; the finished texture_ member is destroyed automatically.
        release();
        throw GpuError(GpuError::Kind::framebufferIncomplete, framebufferStatusName(status));
    }
}

RenderTarget::~RenderTarget() {
    release();
}

RenderTarget::RenderTarget(RenderTarget&& other) noexcept
    : texture_(std::move(other.texture_))
    , framebuffer_(std::exchange(other.framebuffer_, 0))
    , packBuffer_(std::exchange(other.packBuffer_, 0)) {}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
    if (this != &other) {
        // The old framebuffer goes before the texture attached to it is replaced. The framebuffer
        // taken over needs no new attachment, because the GL names of it and its texture do not
        // change in a move.
        release();
        texture_ = std::move(other.texture_);
        framebuffer_ = std::exchange(other.framebuffer_, 0);
        packBuffer_ = std::exchange(other.packBuffer_, 0);
    }
    return *this;
}

void RenderTarget::release() noexcept {
    if (packBuffer_ != 0) glDeleteBuffers(1, &packBuffer_);
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    packBuffer_ = 0;
    framebuffer_ = 0;
}

void RenderTarget::bind() const {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width(), height());
}

void RenderTarget::clear(float r, float g, float b, float a) const {
    bind();
    // Red and blue trade places to suit the storage: clear(1, 0.5, 0, 1) sets r = 0, g = 0.5, b =
    // 1, which reads back as the colour's bytes in B, G, R, A order.
    glClearColor(b, g, r, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// All argument checks come before the first GL call, and out is not written until the pack buffer
// is mapped, so earlier failures leave it untouched. With a height of 3, output row 0 comes from
// buffer row 2, row 1 from row 1 and row 2 from row 0.
void RenderTarget::readBgra(std::span<std::uint8_t> out, std::size_t bytesPerRow) {
    const std::size_t rowBytes = static_cast<std::size_t>(width()) * 4;
    const std::size_t height = static_cast<std::size_t>(this->height());
    // A moved-from target has height 0, for which height - 1 below would wrap around, so it is
    // refused first.
    if (framebuffer_ == 0) throw GpuError(GpuError::Kind::transferFailed, "the render target is empty");
    if (bytesPerRow < rowBytes)
        throw GpuError(GpuError::Kind::transferFailed, "rows of " + std::to_string(bytesPerRow) +
                                                           " bytes are shorter than " +
                                                           std::to_string(rowBytes));
    if (out.size() < (height - 1) * bytesPerRow + rowBytes)
        throw GpuError(GpuError::Kind::transferFailed,
                       std::to_string(out.size()) + " bytes are too few for " + std::to_string(width()) +
                           " x " + std::to_string(height) + " pixels");
    drainGlErrors();
    // The guard must exist before the read framebuffer and pack buffer are bound, since it saves
    // the bindings it finds and restores them on return or throw.
    PixelStoreGuard guard(PixelDirection::pack);
    if (packBuffer_ == 0) glGenBuffers(1, &packBuffer_);
    const auto total = static_cast<GLsizeiptr>(rowBytes * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer_);
    glBufferData(GL_PIXEL_PACK_BUFFER, total, nullptr, GL_STREAM_READ);
    // The storage already holds BGRA bytes, so they are read as "RGBA" and nothing is converted.
    glReadPixels(0, 0, width(), this->height(), GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (std::string error = takeGlError(); !error.empty())
        throw GpuError(GpuError::Kind::transferFailed, error);
    // Mapping waits for the GPU to finish the frame and the copy.
    const auto* mapped =
        static_cast<const std::uint8_t*>(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, total, GL_MAP_READ_BIT));
    if (mapped == nullptr) throw GpuError(GpuError::Kind::transferFailed, "cannot map the pixel-pack buffer");
    // GL rows run bottom-up: the last row read is the picture's top.
    for (std::size_t y = 0; y < height; ++y)
        std::memcpy(out.data() + y * bytesPerRow, mapped + (height - 1 - y) * rowBytes, rowBytes);
    // The rows are already in out at this point, but a failed unmap means they may be corrupt, so
    // the caller must discard them after this throw.
    if (glUnmapBuffer(GL_PIXEL_PACK_BUFFER) != GL_TRUE)
        throw GpuError(GpuError::Kind::transferFailed, "the pixel-pack buffer was lost");
}

std::vector<std::uint8_t> RenderTarget::readBgra() {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width()) * 4 *
                                     static_cast<std::size_t>(height()));
    // The vector has exactly the size that the other overload demands without padding: (height -
    // 1) * rowBytes + rowBytes. An empty target gives an empty vector and makes this call throw.
    readBgra(pixels, static_cast<std::size_t>(width()) * 4);
    return pixels;
}

} // namespace ostraline
