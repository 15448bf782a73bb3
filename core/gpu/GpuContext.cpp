/*
 * Creates and binds headless OpenGL 3.3 core contexts on one EGL display shared by the whole
 * process. The constructor obtains that display under a mutex, checks its extensions and then
 * creates the context without binding it. Binding and release both go through isCurrent(), which
 * looks at the calling thread only. Failures of the setup and bind calls become GpuError with the
 * EGL error name.
 */
#include "gpu/GpuContext.hpp"

#include "gpu/GpuError.hpp"

#include <cstring>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <mutex>

namespace ostraline {

namespace {

// eglGetError reports on the calling thread's latest EGL call and resets the state, so call this
// directly after the failing call, with no other EGL call between. A refused bind may read
// "eglMakeCurrent failed (EGL_BAD_ACCESS)".
std::string eglErrorText(const char* what) {
    const EGLint code = eglGetError();
    const char* name = "unknown EGL error";
    switch (code) {
    case EGL_SUCCESS:
        name = "EGL_SUCCESS";
        break;
    case EGL_NOT_INITIALIZED:
        name = "EGL_NOT_INITIALIZED";
        break;
    case EGL_BAD_ACCESS:
        name = "EGL_BAD_ACCESS";
        break;
    case EGL_BAD_ALLOC:
        name = "EGL_BAD_ALLOC";
        break;
    case EGL_BAD_ATTRIBUTE:
        name = "EGL_BAD_ATTRIBUTE";
        break;
    case EGL_BAD_CONFIG:
        name = "EGL_BAD_CONFIG";
        break;
    case EGL_BAD_CONTEXT:
        name = "EGL_BAD_CONTEXT";
        break;
    case EGL_BAD_DISPLAY:
        name = "EGL_BAD_DISPLAY";
        break;
    case EGL_BAD_MATCH:
        name = "EGL_BAD_MATCH";
        break;
    case EGL_BAD_PARAMETER:
        name = "EGL_BAD_PARAMETER";
        break;
    case EGL_BAD_SURFACE:
        name = "EGL_BAD_SURFACE";
        break;
    default:
        break;
    }
    return std::string(what) + " failed (" + name + ")";
}

// Matches whole names in a space-separated list; a null list has none. Searching for
// "EGL_KHR_image" in "EGL_KHR_image_base" finds the text, but the next character is '_', so the
// search moves on past it.
bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        // The test for the list's start comes first, so p[-1] never reads before the string.
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == '\0' || p[length] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

// The surfaceless display is one per process. It is initialised once and stays so for the life of the
// process: eglTerminate would end every other context on it (the player's, another export's), and Mesa
// unloads and reloads its driver each time, leaking the driver's memory as it goes.
std::mutex displayMutex;

EGLDisplay acquireDisplay() {
    std::lock_guard lock(displayMutex);
    static EGLDisplay initialised = EGL_NO_DISPLAY;
    if (initialised != EGL_NO_DISPLAY) return initialised;
    // Client extensions are asked for without a display, since they tell whether the surfaceless
    // platform can be requested at all. A null answer counts as unsupported.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        throw GpuError(GpuError::Kind::noGpuDevice, "EGL has no surfaceless platform");
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        throw GpuError(GpuError::Kind::noGpuDevice, eglErrorText("eglGetPlatformDisplayEXT"));
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE)
        throw GpuError(GpuError::Kind::noGpuDevice, eglErrorText("eglInitialize"));
    // Stored only after eglInitialize succeeds, so a failed attempt is tried again by the next
    // caller.
    initialised = display;
    return display;
}

} // namespace

GpuContext::GpuContext() {
    EGLDisplay display = acquireDisplay();
    // Either extension name will do; both allow the EGL_NO_CONFIG_KHR passed to eglCreateContext
    // below.
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context") &&
        !hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_MESA_configless_context"))
        throw GpuError(GpuError::Kind::noGpuDevice, "EGL cannot make a context without a config");
    // The bound API is per-thread state and starts as OpenGL ES, so it must be set here before
    // eglCreateContext to get a desktop context.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
        throw GpuError(GpuError::Kind::noGpuDevice, eglErrorText("eglBindAPI(EGL_OPENGL_API)"));
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        throw GpuError(GpuError::Kind::noGpuDevice, eglErrorText("eglCreateContext (OpenGL 3.3 core)"));
    context_ = context;
    display_ = display;
}

GpuContext::~GpuContext() {
    // Unbinding comes first because EGL defers destroying a context that is still current. The
    // display stays initialised for other contexts.
    release();
    eglDestroyContext(static_cast<EGLDisplay>(display_), static_cast<EGLContext>(context_));
}

void GpuContext::makeCurrent() {
    if (isCurrent()) return;
    if (eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                       static_cast<EGLContext>(context_)) != EGL_TRUE)
        throw GpuError(GpuError::Kind::noGpuDevice, eglErrorText("eglMakeCurrent"));
}

void GpuContext::release() noexcept {
    // Without this check, the call below would unbind a different context that is current on this
    // thread.
    if (!isCurrent()) return;
    eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GpuContext::isCurrent() const noexcept {
    return context_ != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(context_);
}

std::string GpuContext::renderer() {
    const bool wasCurrent = isCurrent();
    makeCurrent();
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Copied while the context is still bound, because the text belongs to GL; a null answer
    // becomes an empty string.
    std::string result = text != nullptr ? text : "";
    if (!wasCurrent) release();
    return result;
}

void GpuContext::requireCurrent() {
    // glGetString answers null when no context is current, whichever API (EGL or GLX) made it.
    if (glGetString(GL_VERSION) == nullptr)
        throw GpuError(GpuError::Kind::noGpuDevice, "no OpenGL context is current on this thread");
    // epoxy gives the version as 10 × major + minor, so 3.3 is 33 and 4.6 is 46. OpenGL ES is
    // rejected whatever its number.
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33)
        throw GpuError(GpuError::Kind::noGpuDevice, "the current context is not OpenGL 3.3 or later");
}

void GpuContext::finish() {
    glFinish();
}

} // namespace ostraline
