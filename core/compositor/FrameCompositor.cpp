#include "compositor/FrameCompositor.hpp"

#include "compositor/CompositorShader.hpp"
#include "compositor/FrameRegions.hpp"
#include "gpu/GpuContext.hpp"
#include "gpu/GpuError.hpp"

#include <array>
#include <cstdint>
#include <epoxy/gl.h>

namespace ostraline {
namespace {

constexpr unsigned uniformBinding = 0;

std::string describe(FrameCompositor::CompositorError::Kind kind) {
    using Kind = FrameCompositor::CompositorError::Kind;
    switch (kind) {
    case Kind::shaderCompilationFailed:
        return "The compositor's shader could not be compiled.";
    case Kind::noGpuDevice:
        return "No usable GPU is available.";
    case Kind::noCommandQueue:
        return "The GPU offers no command queue.";
    case Kind::noCommandBuffer:
        return "The frame could not be drawn.";
    }
    return "The compositor failed.";
}

FrameCompositor::CompositorError fromGpuError(const GpuError& error) {
    using Kind = FrameCompositor::CompositorError::Kind;
    switch (error.kind()) {
    case GpuError::Kind::shaderCompilationFailed:
        return {Kind::shaderCompilationFailed, error.detail()};
    case GpuError::Kind::noGpuDevice:
    case GpuError::Kind::textureUnavailable:
    case GpuError::Kind::transferFailed:
        return {Kind::noGpuDevice, error.detail()};
    case GpuError::Kind::framebufferIncomplete:
    case GpuError::Kind::drawFailed:
        return {Kind::noCommandBuffer, error.what()};
    }
    return {Kind::noGpuDevice, error.what()};
}

ShaderProgram compile(const std::string& fragmentSource) {
    GpuContext::requireCurrent();
    return ShaderProgram(CompositorShader::vertexSource(), fragmentSource);
}

GpuTexture makeBlankTexture() {
    const std::array<std::uint8_t, 4> transparent{0, 0, 0, 0};
    return GpuTexture::fromBgra(transparent, 1, 1, 4);
}

} // namespace

FrameCompositor::CompositorError::CompositorError(Kind kind, std::string detail)
    : kind_(kind)
    , detail_(std::move(detail))
    , message_(describe(kind)) {
    if (!detail_.empty()) message_ += " " + detail_;
}

FrameCompositor::FrameCompositor() try
    : uniformBuffer_((GpuContext::requireCurrent(), sizeof(FrameUniforms)))
    , blankTexture_(makeBlankTexture()) {
    // The full program, every pass decided at run time: compiled now so that a shader that does not
    // compile fails the creation.
    program(CompositorShader::Variant{});
    // Sampling is linear with clamp to edge whatever state a texture's owner left on it (the player's
    // frame is not ours). One-level textures need a minification filter without mipmaps.
    glGenSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
} catch (const GpuError& error) {
    throw fromGpuError(error);
}

FrameCompositor::Program& FrameCompositor::program(const CompositorShader::Variant& variant) {
    const int key = variant.key();
    if (auto found = programs_.find(key); found != programs_.end()) return found->second;
    Program made{compile(variant == CompositorShader::Variant{} ? CompositorShader::fragmentSource()
                                                                : CompositorShader::fragmentSource(variant)),
                 -1};
    made.shader.use();
    made.shader.setSampler(CompositorShader::sourceSamplerName, 0);
    made.shader.setSampler(CompositorShader::captionSamplerName, 1);
    made.shader.bindUniformBlock(CompositorShader::uniformBlockName, uniformBinding);
    made.bgraTargetLocation = made.shader.uniformLocation(CompositorShader::bgraTargetName);
    return programs_.emplace(key, std::move(made)).first->second;
}

FrameCompositor::~FrameCompositor() {
    if (sampler_ != 0) glDeleteSamplers(1, &sampler_);
}

void FrameCompositor::render(const GpuTexture& source, RenderTarget& into, const Project& project, double at,
                             const std::optional<CursorFrame>& cursor) {
    draw(source, into.framebuffer(), into.width(), into.height(), true, project, at, cursor);
}

void FrameCompositor::render(const GpuTexture& source, const ScreenTarget& into, const Project& project,
                             double at, const std::optional<CursorFrame>& cursor) {
    draw(source, into.framebuffer, into.width, into.height, false, project, at, cursor);
}

void FrameCompositor::draw(const GpuTexture& source, unsigned framebuffer, int width, int height,
                           bool bgraTarget, const Project& project, double at,
                           const std::optional<CursorFrame>& cursor) {
    try {
        GpuContext::requireCurrent();
    } catch (const GpuError& error) {
        throw fromGpuError(error);
    }
    const Size canvas{static_cast<double>(width), static_cast<double>(height)};
    FrameUniforms u = uniforms(project, at, canvas, cursor);

    const GpuTexture* caption = &blankTexture_;
    std::optional<CaptionRenderer::Layout> captionLayout;
    if (project.captions) captionLayout = captionRenderer_.layout(*project.captions, at, canvas);
    if (captionLayout) {
        caption = captionLayout->texture.get();
        u.captionOrigin = {static_cast<float>(captionLayout->origin.x),
                           static_cast<float>(captionLayout->origin.y)};
        u.captionSize = {static_cast<float>(captionLayout->size.width),
                         static_cast<float>(captionLayout->size.height)};
    }

    try {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw CompositorError(CompositorError::Kind::noCommandBuffer,
                                  "the target's framebuffer is not complete");
        glViewport(0, 0, width, height);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

        uniformBuffer_.updateWith(u);
        uniformBuffer_.bind(uniformBinding);
        source.bind(0);
        glBindSampler(0, sampler_);
        caption->bind(1);
        glBindSampler(1, sampler_);
        glActiveTexture(GL_TEXTURE0);

        // Passes this frame cannot draw are left out of the variants (the same tests as the shader's).
        CompositorShader::Variant full;
        full.tilt = u.tiltEnabled > 0.5f;
        full.shadow = u.shadowRadius > 0;
        full.device = u.deviceMode > 0.5f;
        full.backgroundMode = u.backgroundMode > 1.5f ? 2 : (u.backgroundMode < 0.5f ? 0 : 1);
        // The reduced variants read only what can show in their regions.
        const CompositorShader::Variant interior{
            CompositorShader::Region::interior, false, false, false, -1, false};
        const CompositorShader::Variant background{
            CompositorShader::Region::background, false, false, false, full.backgroundMode, false};
        const CompositorShader::Variant shadow{
            CompositorShader::Region::shadow, false, true, false, full.backgroundMode, false};
        const CompositorShader::Variant body{CompositorShader::Region::body, false, false, false, -1, false};
        const CompositorShader::Variant well{CompositorShader::Region::well, false, false, false, -1, false};
        auto variantFor = [&](const FrameRegion& region) {
            CompositorShader::Variant variant = full;
            if (region.region == CompositorShader::Region::interior) variant = interior;
            if (region.region == CompositorShader::Region::background) variant = background;
            if (region.region == CompositorShader::Region::shadow) variant = shadow;
            if (region.region == CompositorShader::Region::body) variant = body;
            if (region.region == CompositorShader::Region::well) variant = well;
            if (region.region != CompositorShader::Region::full) variant.caption = region.caption;
            return variant;
        };

        glEnable(GL_SCISSOR_TEST);
        const std::vector<FrameRegion> regions = frameRegions(u, width, height);
        // Drawn grouped by variant, so that each program is made current once.
        std::vector<bool> drawn(regions.size(), false);
        for (std::size_t i = 0; i < regions.size(); ++i) {
            if (drawn[i]) continue;
            const CompositorShader::Variant variant = variantFor(regions[i]);
            Program& chosen = program(variant);
            chosen.shader.use();
            glUniform1i(chosen.bgraTargetLocation, bgraTarget ? 1 : 0);
            for (std::size_t k = i; k < regions.size(); ++k) {
                if (drawn[k] || !(variantFor(regions[k]) == variant)) continue;
                drawn[k] = true;
                const FrameRegion& region = regions[k];
                // Scissor boxes count rows from the bottom; the picture's top is drawn at the top.
                glScissor(region.x, height - region.y - region.height, region.width, region.height);
                triangle_.draw();
            }
        }
        glDisable(GL_SCISSOR_TEST);

        glBindSampler(0, 0);
        glBindSampler(1, 0);
        // The frame is finished when render returns: the target can be read or shown at once.
        GpuContext::finish();
    } catch (const GpuError& error) {
        glDisable(GL_SCISSOR_TEST);
        glBindSampler(0, 0);
        glBindSampler(1, 0);
        throw fromGpuError(error);
    }
}

} // namespace ostraline
