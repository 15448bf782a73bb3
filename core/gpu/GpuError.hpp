#pragma once

#include <exception>
#include <string>

namespace ostraline {

/// The one error of the GL layer: what failed (`kind()`) and the driver's or system's own text
/// (`detail()`, empty when there is none). `what()` is a sentence for people: the case's description,
/// then the detail.
class GpuError : public std::exception {
public:
    enum class Kind {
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

    GpuError(Kind kind, std::string detail = {});

    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return message_.c_str(); }

    /// The case's name as written in code ("noGpuDevice", ...), for logs and tests.
    static const char* name(Kind kind) noexcept;

private:
    Kind kind_;
    std::string detail_;
    std::string message_;
};

} // namespace ostraline
