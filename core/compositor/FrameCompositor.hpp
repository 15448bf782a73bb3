#pragma once
// Draws one finished frame of a project: background, drop shadow, device body, the recording framed
// and zoomed by the virtual camera, click ripple and pointer, camera housing and caption, by one shader
// over the whole picture, optionally tilted in perspective (plain areas go through reduced variants of
// it, see `frameRegions`). The preview and the exporter both draw through `render`, so they look the
// same.
//
// GL context and thread: a compositor is made in, used in and destroyed in the GL context current on
// the calling thread — a headless `GpuContext` for exports and tests, the preview widget's own context
// for the preview. Each preview canvas and each export has its own compositor (with its own caption
// cache); a compositor is never shared between threads. `render` changes the bound framebuffer, the
// viewport, the program, the uniform buffer binding and texture units 0 and 1, and turns blending and
// the scissor test off.

#include "compositor/CaptionRenderer.hpp"
#include "compositor/Color.hpp"
#include "compositor/CompositorShader.hpp"
#include "compositor/FrameUniforms.hpp"
#include "gpu/FullScreenTriangle.hpp"
#include "gpu/GpuTexture.hpp"
#include "gpu/RenderTarget.hpp"
#include "gpu/ShaderProgram.hpp"
#include "gpu/UniformBuffer.hpp"
#include "model/Background.hpp"
#include "model/CursorStyle.hpp"
#include "model/EngineError.hpp"
#include "model/Geometry.hpp"
#include "model/Project.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ostraline {

enum class CompositorErrorKind {
    // The shader does not compile or link; the detail is the driver's log.
    shaderCompilationFailed,
    // No usable GL context is current, or the blank texture cannot be made.
    noGpuDevice,
    // Kept for callers that name it; GL has no command queue to miss, so it is never raised.
    noCommandQueue,
    // The frame could not be drawn (an incomplete target, a draw the driver refused).
    noCommandBuffer,
};

template <> struct EnumCases<CompositorErrorKind> {
    static constexpr std::string_view typeName = "CompositorError.Kind";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<CompositorErrorKind, std::string_view>, 4> cases = {{
        {CompositorErrorKind::shaderCompilationFailed, "shaderCompilationFailed"},
        {CompositorErrorKind::noGpuDevice, "noGpuDevice"},
        {CompositorErrorKind::noCommandQueue, "noCommandQueue"},
        {CompositorErrorKind::noCommandBuffer, "noCommandBuffer"},
    }};
};

class FrameCompositor final {
public:
    // The errors of making a compositor and of rendering a frame. A GL failure of another kind than
    // the compositor's keeps its own line as the detail: "noGpuDevice: textureUnavailable: …".
    class CompositorError : public EngineError<CompositorErrorKind> {
    public:
        using EngineError::EngineError;
    };

    // A framebuffer drawn as it is shown (the preview widget's): true RGBA channels, bottom-up rows as
    // GL shows them. Sizes in pixels.
    struct ScreenTarget {
        unsigned framebuffer = 0;
        int width = 0;
        int height = 0;
    };

    // Compiles the shader and makes the caption renderer and the blank caption texture in the current
    // context. Throws `CompositorError` (noGpuDevice without a current context, shaderCompilationFailed).
    FrameCompositor();
    ~FrameCompositor();
    FrameCompositor(const FrameCompositor&) = delete;
    FrameCompositor& operator=(const FrameCompositor&) = delete;

    // Draws the frame of `project` (its output-time copy) at `at` seconds of output time into `into`,
    // sampling `source` (the recording's frame), with the pointer `cursor` when there is one. Returns
    // when the GPU has finished: the target can be read at once. Throws `CompositorError`
    // (noCommandBuffer when the frame cannot be drawn). A caption that cannot be set is left out.
    void render(const GpuTexture& source, RenderTarget& into, const Project& project, double at,
                const std::optional<CursorFrame>& cursor);

    // The same into a framebuffer that is shown as it is (the preview's); presenting it is left to its
    // owner (the widget swaps buffers after painting).
    void render(const GpuTexture& source, const ScreenTarget& into, const Project& project, double at,
                const std::optional<CursorFrame>& cursor);

    // Compiles every variant of the program that `render` can pick and draws one pixel of `into`
    // with each, sampling `source`, so that no later frame waits for one to be built: the software
    // rasteriser builds a shader's code at its first draw, for the kinds of texture and target it
    // is drawn with, hence the frame's own source and target. Leaves that pixel undefined. Throws
    // like `render`.
    void prepare(const GpuTexture& source, const ScreenTarget& into);
    // The variants of the program compiled so far.
    std::size_t compiledVariants() const { return programs_.size(); }

    // Empties the caption cache.
    void invalidateCaptions() { captionRenderer_.invalidate(); }

    const CaptionRenderer& captionRenderer() const { return captionRenderer_; }

    // The frame layout: every constant the shader needs for one frame of `project` at `at` seconds on
    // a canvas of `canvas` pixels, with the caption fields zero. Pure; needs no GL.
    static FrameUniforms uniforms(const Project& project, double at, Size canvas,
                                  const std::optional<CursorFrame>& cursor);

    // The two colours, the mode (0 solid, 1 linear gradient, 2 transparent) and the angle in degrees
    // that a background is drawn with.
    struct BackgroundComponents {
        Float4 top;
        Float4 bottom;
        float mode;
        double angle;
    };
    static BackgroundComponents backgroundComponents(const Background& background);

private:
    void draw(const GpuTexture& source, unsigned framebuffer, int width, int height, bool bgraTarget,
              const Project& project, double at, const std::optional<CursorFrame>& cursor);

    // Lays this frame's caption out into `u`; its picture, none without a caption.
    std::shared_ptr<const GpuTexture> placeCaption(FrameUniforms& u, const Project& project, double at,
                                                   Size canvas);
    // The block and the two textures, each through the one sampler.
    void bindInputs(const FrameUniforms& u, const GpuTexture& source, const GpuTexture& caption);
    // Every region of the frame through the scissor, with its variant of the program.
    void drawRegions(const FrameUniforms& u, int width, int height, bool bgraTarget);

    struct Program {
        ShaderProgram shader;
        int bgraTargetLocation = -1;
    };
    // The program variant for a region of this frame, compiled on first use.
    Program& program(const CompositorShader::Variant& variant);

    std::map<CompositorShader::Variant, Program> programs_;
    UniformBuffer uniformBuffer_;
    FullScreenTriangle triangle_;
    GpuTexture blankTexture_;
    unsigned sampler_ = 0;
    CaptionRenderer captionRenderer_;
};

} // namespace ostraline
