/*
 * Draws one attribute-less triangle through an empty vertex array that each object owns from
 * construction to destruction. A moved-from object holds 0, which the destructor and move
 * assignment skip.
 */
#include "gpu/FullScreenTriangle.hpp"

#include "gpu/GlErrors.hpp"
#include "gpu/GpuContext.hpp"
#include "gpu/GpuError.hpp"

#include <epoxy/gl.h>
#include <string>
#include <utility>

namespace ostraline {

FullScreenTriangle::FullScreenTriangle() {
    // Throws before a name is generated, so a failed construction leaves nothing to delete.
    GpuContext::requireCurrent();
    glGenVertexArrays(1, &vertexArray_);
}

FullScreenTriangle::~FullScreenTriangle() {
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
}

FullScreenTriangle::FullScreenTriangle(FullScreenTriangle&& other) noexcept
    : vertexArray_(std::exchange(other.vertexArray_, 0)) {}

FullScreenTriangle& FullScreenTriangle::operator=(FullScreenTriangle&& other) noexcept {
    if (this != &other) {
        if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
        vertexArray_ = std::exchange(other.vertexArray_, 0);
    }
    return *this;
}

void FullScreenTriangle::draw() const {
    // Clears older errors so that the check below reports only errors raised from here on.
    drainGlErrors();
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Restored before the error check, so the caller's binding is back even when this throws.
    glBindVertexArray(static_cast<GLuint>(previous));
    if (std::string error = takeGlError(); !error.empty()) throw GpuError(GpuError::Kind::drawFailed, error);
}

} // namespace ostraline
