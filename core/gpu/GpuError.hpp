#pragma once
// The one error of the GL layer: what failed (`kind()`) and the driver's or system's own text
// (`detail()`, empty when there is none), e.g. "noGpuDevice: eglInitialize failed (EGL_NOT_INITIALIZED)".

#include "model/EngineError.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace ostraline {

enum class GpuErrorKind {
    /// No usable GL: no EGL display or no OpenGL 3.3 core context could be had, or a GL object was
    /// made or used on a thread with no current context.
    noGpuDevice,
    /// A shader stage does not compile or the program does not link; the detail is the compiler's
    /// or linker's log, led by the stage ("vertex shader: ", "fragment shader: ", "program: ").
    shaderCompilationFailed,
    /// A texture could not be made: a size outside 1 ... GL_MAX_TEXTURE_SIZE, or the driver refused.
    textureUnavailable,
    /// A render target's framebuffer is not complete; the detail names the framebuffer status.
    framebufferIncomplete,
    /// Pixels could not be moved through a pixel buffer (upload or readback), or the caller's memory
    /// is too small for the picture.
    transferFailed,
    /// The driver reported an error for a draw; the detail names the GL error.
    drawFailed,
};

template <> struct EnumCases<GpuErrorKind> {
    static constexpr std::string_view typeName = "GpuError.Kind";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<GpuErrorKind, std::string_view>, 6> cases = {{
        {GpuErrorKind::noGpuDevice, "noGpuDevice"},
        {GpuErrorKind::shaderCompilationFailed, "shaderCompilationFailed"},
        {GpuErrorKind::textureUnavailable, "textureUnavailable"},
        {GpuErrorKind::framebufferIncomplete, "framebufferIncomplete"},
        {GpuErrorKind::transferFailed, "transferFailed"},
        {GpuErrorKind::drawFailed, "drawFailed"},
    }};
};

class GpuError : public EngineError<GpuErrorKind> {
public:
    using EngineError::EngineError;
};

} // namespace ostraline
