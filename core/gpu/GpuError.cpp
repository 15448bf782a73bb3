/*
 * Builds the text of a GL-layer error from a fixed sentence for its kind plus an optional detail,
 * and maps each kind to its identifier.
 */
#include "gpu/GpuError.hpp"

#include <utility>

namespace ostraline {

namespace {

const char* description(GpuError::Kind kind) {
    switch (kind) {
    case GpuError::Kind::noGpuDevice:
        return "No usable OpenGL 3.3 device";
    case GpuError::Kind::shaderCompilationFailed:
        return "The shader does not compile";
    case GpuError::Kind::textureUnavailable:
        return "The texture cannot be made";
    case GpuError::Kind::framebufferIncomplete:
        return "The render target is incomplete";
    case GpuError::Kind::transferFailed:
        return "Pixels cannot be transferred";
    case GpuError::Kind::drawFailed:
        return "The frame cannot be drawn";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is left out.
    return "GPU error";
}

} // namespace

GpuError::GpuError(Kind kind, std::string detail)
    : kind_(kind)
    , detail_(std::move(detail)) {
    // Reads detail_ rather than the parameter, which has been moved from by now. With drawFailed
    // and "GL_OUT_OF_MEMORY" the message is "The frame cannot be drawn: GL_OUT_OF_MEMORY"; an
    // empty detail adds no colon.
    message_ = description(kind);
    if (!detail_.empty()) message_ += ": " + detail_;
}

const char* GpuError::name(Kind kind) noexcept {
    switch (kind) {
    case Kind::noGpuDevice:
        return "noGpuDevice";
    case Kind::shaderCompilationFailed:
        return "shaderCompilationFailed";
    case Kind::textureUnavailable:
        return "textureUnavailable";
    case Kind::framebufferIncomplete:
        return "framebufferIncomplete";
    case Kind::transferFailed:
        return "transferFailed";
    case Kind::drawFailed:
        return "drawFailed";
    }
    return "unknown";
}

} // namespace ostraline
