#pragma once

#include <string>

namespace ostraline {

/// A headless OpenGL 3.3 core context of our own: EGL on Mesa's surfaceless platform, no window, no
/// surface (draw into `RenderTarget`s). Used by exports, tests and benchmarks; the preview instead runs the
/// same GL objects inside the context its widget made current, so nothing else in this layer refers to a
/// `GpuContext`: textures, targets, programs and buffers work in whatever context is current on the calling
/// thread.
///
/// Threads: a context is current on at most one thread at a time. Make it current on the thread that
/// uses it (`makeCurrent()` or a `CurrentScope`), release it before another thread takes it. Creating and
/// destroying are allowed on any thread; the destructor releases the context when it is current on the
/// destroying thread. GL objects made in a context must be destroyed while it is current on that thread.
class GpuContext {
public:
    /// Opens the surfaceless EGL display and makes a 3.3 core context on it. The context is not made
    /// current. Throws `GpuError` (noGpuDevice, with EGL's error) when either is unavailable.
    GpuContext();
    ~GpuContext();

    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;

    /// Binds the context to the calling thread. Throws `GpuError` (noGpuDevice) when EGL refuses, for
    /// instance while the context is current on another thread.
    void makeCurrent();

    /// Unbinds whatever EGL context is current on the calling thread when it is this one; otherwise does
    /// nothing.
    void release() noexcept;

    /// Whether this context is current on the calling thread.
    bool isCurrent() const noexcept;

    /// The driver's renderer text (GL_RENDERER), e.g. "llvmpipe (LLVM 15.0.6, 256 bits)". Makes the
    /// context current on the calling thread for the query when it is not, and releases it afterwards.
    std::string renderer();

    /// Makes a context current for one scope and releases it at the end of the scope.
    class CurrentScope {
    public:
        explicit CurrentScope(GpuContext& context)
            : context_(context) {
            context_.makeCurrent();
        }
        ~CurrentScope() { context_.release(); }
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        GpuContext& context_;
    };

    /// Throws `GpuError` (noGpuDevice) unless a GL context of version 3.3 or later (ours or someone else's)
    /// is current on the calling thread. Every GL object of this layer checks this when it is made.
    static void requireCurrent();

    /// Blocks until the current context has finished every command issued so far (glFinish).
    static void finish();

private:
    void* display_ = nullptr; // EGLDisplay
    void* context_ = nullptr; // EGLContext
};

} // namespace ostraline
