/*
 * Reads and clears GL's pending error flags, at most 16 per drain, and turns the first into text.
 */
#include "gpu/GlErrors.hpp"

#include <epoxy/gl.h>

namespace ostraline {

void drainGlErrors() noexcept {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

std::string takeGlError() noexcept {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return {};
    // Several flags can be pending at once; the rest are dropped so they don't surface in a later
    // check.
    drainGlErrors();
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "GL error " + std::to_string(error);
    }
}

} // namespace ostraline
