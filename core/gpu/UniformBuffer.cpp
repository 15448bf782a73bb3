/*
 * Keeps a block of uniform data in a GL buffer whose size is set at construction. update()
 * replaces the whole contents and bind() attaches the buffer to a numbered binding point, which
 * must equal the one given to ShaderProgram::bindUniformBlock for a shader to read it. The
 * constructor and update() leave the buffer bound to GL_UNIFORM_BUFFER.
 */
#include "gpu/UniformBuffer.hpp"

#include "gpu/GpuContext.hpp"
#include "gpu/GpuError.hpp"

#include <epoxy/gl.h>
#include <string>
#include <utility>
#include <vector>

namespace ostraline {

UniformBuffer::UniformBuffer(std::size_t size)
    : size_(size) {
    GpuContext::requireCurrent();
    if (size == 0) throw GpuError(GpuError::Kind::transferFailed, "a uniform buffer needs at least one byte");
    // Zeros give a draw made before the first update() defined values to read.
    const std::vector<std::byte> zeros(size);
    glGenBuffers(1, &id_);
    glBindBuffer(GL_UNIFORM_BUFFER, id_);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(size), zeros.data(), GL_STREAM_DRAW);
}

UniformBuffer::~UniformBuffer() {
    if (id_ != 0) glDeleteBuffers(1, &id_);
}

UniformBuffer::UniformBuffer(UniformBuffer&& other) noexcept
    : id_(std::exchange(other.id_, 0))
    , size_(std::exchange(other.size_, 0)) {}

UniformBuffer& UniformBuffer::operator=(UniformBuffer&& other) noexcept {
    if (this != &other) {
        if (id_ != 0) glDeleteBuffers(1, &id_);
        id_ = std::exchange(other.id_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void UniformBuffer::update(std::span<const std::byte> bytes) {
    // Partial updates are refused because the call below replaces the entire storage. The buffer
    // name stays the same, so an earlier bind() remains in force.
    if (bytes.size() != size_)
        throw GpuError(GpuError::Kind::transferFailed, std::to_string(bytes.size()) +
                                                           " bytes for a uniform block of " +
                                                           std::to_string(size_));
    glBindBuffer(GL_UNIFORM_BUFFER, id_);
    // Fresh storage per frame: the driver need not wait for the previous draw to stop reading it.
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(size_), bytes.data(), GL_STREAM_DRAW);
}

void UniformBuffer::bind(unsigned bindingPoint) const {
    glBindBufferBase(GL_UNIFORM_BUFFER, bindingPoint, id_);
}

} // namespace ostraline
