#include "compositor/FrameCompositor.hpp"

#include "compositor/CompositorShader.hpp"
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

ShaderProgram compileProgram() {
    GpuContext::requireCurrent();
    return ShaderProgram(CompositorShader::vertexSource(), CompositorShader::fragmentSource());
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
    : program_(compileProgram())
    , uniformBuffer_(sizeof(FrameUniforms))
    , blankTexture_(makeBlankTexture()) {
    program_.use();
    program_.setSampler(CompositorShader::sourceSamplerName, 0);
    program_.setSampler(CompositorShader::captionSamplerName, 1);
    program_.bindUniformBlock(CompositorShader::uniformBlockName, uniformBinding);
    bgraTargetLocation_ = program_.uniformLocation(CompositorShader::bgraTargetName);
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
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

        program_.use();
        glUniform1i(bgraTargetLocation_, bgraTarget ? 1 : 0);
        uniformBuffer_.updateWith(u);
        uniformBuffer_.bind(uniformBinding);
        source.bind(0);
        glBindSampler(0, sampler_);
        caption->bind(1);
        glBindSampler(1, sampler_);
        glActiveTexture(GL_TEXTURE0);

        triangle_.draw();

        glBindSampler(0, 0);
        glBindSampler(1, 0);
        // The frame is finished when render returns: the target can be read or shown at once.
        GpuContext::finish();
    } catch (const GpuError& error) {
        glBindSampler(0, 0);
        glBindSampler(1, 0);
        throw fromGpuError(error);
    }
}

} // namespace ostraline
