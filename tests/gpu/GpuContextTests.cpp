/*
 * Checks that a GpuContext is current only where it is asked to be, and that textures and render
 * targets work in whichever OpenGL context is current on the calling thread. Most tests bind a
 * context through CurrentScope, clear a small target to a known colour and read it back as proof
 * that drawing works. A context can be current on one thread at a time, so the order of binding
 * and releasing matters throughout. The error texts are checked without a GPU.
 */
#include "GpuTestSupport.hpp"
#include "gpu/GpuError.hpp"
#include "gpu/GpuTexture.hpp"
#include "gpu/RenderTarget.hpp"
#include "model/EnumCases.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <utility>

namespace ostraline {
namespace {

// Needs a current context on the calling thread. Returns 8 x 4 pixels of 4 bytes, 128 in all, in
// the order blue, green, red, alpha; the clear is uniform, so tests look at the first pixel only.
std::vector<std::uint8_t> clearAndRead(float r, float g, float b, float a) {
    RenderTarget target(8, 4);
    target.clear(r, g, b, a);
    return target.readBgra();
}

TEST(GpuContext, IsHeadlessCoreProfileAndReleasesItsThread) {
    GpuContext context;
    EXPECT_FALSE(context.isCurrent());
    EXPECT_FALSE(context.renderer().empty());
    EXPECT_FALSE(context.isCurrent()) << "renderer() must put the thread back as it found it";
    {
        GpuContext::CurrentScope scope(context);
        EXPECT_TRUE(context.isCurrent());
        GLint profile = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
        // epoxy gives the version as ten times the major plus the minor number, so 33 is OpenGL
        // 3.3. It asks the current context, hence the scope.
        EXPECT_GE(epoxy_gl_version(), 33);
    }
    EXPECT_FALSE(context.isCurrent());
}

TEST(GpuContext, ObjectsNeedACurrentContext) {
    GpuContext context; // exists, but is current nowhere
    try {
        GpuTexture texture(4, 4);
        FAIL() << "a texture was made with no current context";
    } catch (const GpuError& error) {
        EXPECT_EQ(error.kind(), GpuError::Kind::noGpuDevice) << error.what();
        EXPECT_STREQ(error.what(), "noGpuDevice: no OpenGL context is current on this thread");
    }
}

// The line each kind shows: its name, then the driver's or the layer's words.
TEST(GpuErrors, EachKindReadsAsOneLine) {
    using Kind = GpuError::Kind;
    const std::pair<GpuError, const char*> lines[] = {
        {GpuError(Kind::noGpuDevice, "eglInitialize failed (EGL_NOT_INITIALIZED)"),
         "noGpuDevice: eglInitialize failed (EGL_NOT_INITIALIZED)"},
        {GpuError(Kind::shaderCompilationFailed, "fragment shader: 0:12(3): error: syntax error"),
         "shaderCompilationFailed: fragment shader: 0:12(3): error: syntax error"},
        {GpuError(Kind::textureUnavailable, "size 0 x 4 outside 1 ... 16384"),
         "textureUnavailable: size 0 x 4 outside 1 ... 16384"},
        {GpuError(Kind::framebufferIncomplete, "GL_FRAMEBUFFER_UNSUPPORTED"),
         "framebufferIncomplete: GL_FRAMEBUFFER_UNSUPPORTED"},
        {GpuError(Kind::transferFailed, "the texture is empty"), "transferFailed: the texture is empty"},
        {GpuError(Kind::drawFailed, "GL_INVALID_OPERATION"), "drawFailed: GL_INVALID_OPERATION"},
        {GpuError(Kind::drawFailed), "drawFailed"},
    };
    // A set, because drawFailed appears twice, with and without detail: seven lines, six kinds. A
    // kind added to the enum fails the count below until it gets a line here.
    std::set<Kind> kinds;
    for (const auto& [error, line] : lines) {
        EXPECT_STREQ(error.what(), line);
        kinds.insert(error.kind());
    }
    EXPECT_EQ(kinds.size(), allCases<Kind>().size()) << "a kind without its line";
}

TEST(GpuContext, WorksFromASecondThreadAndHandsBack) {
    GpuContext context;
    std::vector<std::uint8_t> pixels;
    std::string failure;
    std::thread worker([&] {
        // An exception leaving a thread's function would end the whole program, so its text is
        // carried out and checked after the join.
        try {
            GpuContext::CurrentScope scope(context);
            pixels = clearAndRead(1.0f, 0.5f, 0.0f, 1.0f);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    worker.join();
    ASSERT_EQ(failure, "");
    ASSERT_EQ(pixels.size(), 8u * 4u * 4u);
    EXPECT_EQ(pixels[0], 0);        // blue
    // Half of 255 is 127.5, which a driver may round either way.
    EXPECT_NEAR(pixels[1], 128, 1); // green
    EXPECT_EQ(pixels[2], 255);      // red
    EXPECT_EQ(pixels[3], 255);      // alpha

    // Released by the worker, the context serves the first thread again.
    GpuContext::CurrentScope scope(context);
    EXPECT_EQ(clearAndRead(0.0f, 0.0f, 1.0f, 1.0f)[0], 255);
}

TEST(GpuContext, RefusesToBeCurrentOnTwoThreads) {
    GpuContext context;
    GpuContext::CurrentScope scope(context);
    bool refused = false;
    std::thread other([&] {
        try {
            context.makeCurrent();
            // Reached only if the second thread did get the context; it then lets go before
            // ending, and `refused` stays false.
            context.release();
        } catch (const GpuError& error) {
            refused = error.kind() == GpuError::Kind::noGpuDevice;
        }
    });
    other.join();
    EXPECT_TRUE(refused);
    // The refused attempt must not take the context from the thread that holds it.
    EXPECT_TRUE(context.isCurrent());
}

TEST(GpuContext, SeveralContextsLiveAndEndIndependently) {
    // Held by pointer so that it can end before the second one. Both use the same EGL display, and
    // terminating that would invalidate the other's context.
    auto first = std::make_unique<GpuContext>();
    GpuContext second;
    first.reset(); // must not end the display under the second
    GpuContext::CurrentScope scope(second);
    EXPECT_EQ(clearAndRead(0.0f, 1.0f, 0.0f, 1.0f)[1], 255);
}

// The layer must work inside a context someone else made and made current (the preview's widget):
// here a bare EGL context of the test's own.
TEST(GpuContext, LayerWorksInAForeignContext) {
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_NE(display, EGL_NO_DISPLAY);
    GpuContext keepsDisplay; // ours initialises the shared display; the foreign one uses it too
    // EGL creates OpenGL ES contexts unless told otherwise, and this choice is kept per thread.
    ASSERT_EQ(eglBindAPI(EGL_OPENGL_API), EGL_TRUE);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext foreign = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    ASSERT_NE(foreign, EGL_NO_CONTEXT);
    ASSERT_EQ(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, foreign), EGL_TRUE);
    {
        // A foreign context being current must not be mistaken for ours.
        EXPECT_FALSE(keepsDisplay.isCurrent());
        EXPECT_EQ(clearAndRead(1.0f, 0.0f, 0.0f, 1.0f)[2], 255);
    }
    // Unbound first, because EGL puts off destroying a context while it is current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, foreign);
}

} // namespace
} // namespace ostraline
