#pragma once

#include <cstddef>
#include <span>

namespace ostraline {

/// A GL uniform buffer holding one uniform block (`layout(std140)`), refilled before each draw. The
/// caller keeps the block's C++ mirror and checks its offsets against
/// `ShaderProgram::uniformBlockLayout`.
///
/// Context and thread: made in, used in and destroyed in the GL context current on the calling thread.
/// `update` leaves GL_UNIFORM_BUFFER bound to this buffer. Move-only.
class UniformBuffer {
public:
    /// Makes a buffer of `size` bytes (at least 1), contents zero. Throws `GpuError` (noGpuDevice).
    explicit UniformBuffer(std::size_t size);
    ~UniformBuffer();
    UniformBuffer(UniformBuffer&& other) noexcept;
    UniformBuffer& operator=(UniformBuffer&& other) noexcept;
    UniformBuffer(const UniformBuffer&) = delete;
    UniformBuffer& operator=(const UniformBuffer&) = delete;

    /// Replaces the buffer's contents with `bytes` (exactly `size()` bytes; a different length throws
    /// `GpuError` transferFailed).
    void update(std::span<const std::byte> bytes);

    /// Fills the buffer from a trivially copyable block mirror of exactly `size()` bytes.
    template <typename Block> void updateWith(const Block& block) {
        update(std::as_bytes(std::span<const Block, 1>(&block, 1)));
    }

    /// Binds the buffer to uniform binding point `bindingPoint` (glBindBufferBase).
    void bind(unsigned bindingPoint) const;

    std::size_t size() const noexcept { return size_; }
    unsigned id() const noexcept { return id_; }

private:
    unsigned id_ = 0;
    std::size_t size_ = 0;
};

} // namespace ostraline
