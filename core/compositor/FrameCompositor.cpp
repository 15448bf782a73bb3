/*
 * Draws one frame of a project into a framebuffer. Both `render` overloads lead to `draw`, which
 * computes the uniforms, places the caption in them, binds target and inputs, and then draws the
 * picture region by region, each with the cheapest shader variant that suits it. Programs are
 * compiled on first use and kept by variant; `prepare` compiles them ahead of time. A GL context
 * must be current for all of this. Scissor test and sampler bindings are undone on success and on
 * a GpuError, and such errors leave as CompositorError.
 */
#include "compositor/FrameCompositor.hpp"

#include "compositor/CompositorShader.hpp"
#include "compositor/FrameRegions.hpp"
#include "gpu/GpuContext.hpp"
#include "gpu/GpuError.hpp"

#include <array>
#include <cstdint>
#include <epoxy/gl.h>
#include <set>
#include <vector>

namespace ostraline {
namespace {

// `program` ties the shader's block to this binding point and `bindInputs` puts the buffer there,
// so both have to use the same number.
constexpr unsigned uniformBinding = 0;

// Folds the GPU layer's kinds into the compositor's fewer ones. The two kinds that keep their
// meaning pass on `detail()`; the others, whose own kind is lost here, pass on `what()`.
FrameCompositor::CompositorError fromGpuError(const GpuError& error) {
    using CompositorError = FrameCompositor::CompositorError;
    using Kind = CompositorError::Kind;
    switch (error.kind()) {
    case GpuError::Kind::shaderCompilationFailed:
        return CompositorError(Kind::shaderCompilationFailed, error.detail());
    case GpuError::Kind::noGpuDevice:
        return CompositorError(Kind::noGpuDevice, error.detail());
    case GpuError::Kind::textureUnavailable:
    case GpuError::Kind::transferFailed:
        return CompositorError(Kind::noGpuDevice, error.what());
    case GpuError::Kind::framebufferIncomplete:
    case GpuError::Kind::drawFailed:
        return CompositorError(Kind::noCommandBuffer, error.what());
    }
    // Reached only by a kind the switch does not list. There is no default case, so compilers that
    // check enum switches can point out a new kind.
    return CompositorError(Kind::noGpuDevice, error.what());
}

ShaderProgram compile(const std::string& fragmentSource) {
    GpuContext::requireCurrent();
    return ShaderProgram(CompositorShader::vertexSource(), fragmentSource);
}

// Bound in the caption's place when a frame has none, so the caption sampler has a complete
// texture to read. Even if it were sampled, source-over with alpha 0 leaves the colour unchanged.
GpuTexture makeBlankTexture() {
    const std::array<std::uint8_t, 4> transparent{0, 0, 0, 0};
    return GpuTexture::fromBgra(transparent, 1, 1, 4);
}

using Region = CompositorShader::Region;
using Variant = CompositorShader::Variant;

// The variant for the edges and layers of this frame: passes it cannot draw are left out (the same
// tests as the shader's), and its background is fixed.
Variant fullVariant(const FrameUniforms& u) {
    using BackgroundMode = CompositorShader::BackgroundMode;
    // These thresholds must stay equal to the shader's. A pass switched off here is gone from the
    // program, so a stricter test than the shader's would lose a layer, while a looser one only
    // costs time.
    return {.region = Region::full,
            .tilt = u.tiltEnabled > 0.5f,
            .shadow = u.shadowRadius > 0,
            .device = u.deviceMode > 0.5f,
            .background = u.backgroundMode > 1.5f   ? BackgroundMode::transparent
                          : u.backgroundMode < 0.5f ? BackgroundMode::solid
                                                    : BackgroundMode::linearGradient,
            .caption = true};
}

// The variant that draws one region: the reduced ones read only what can show in theirs.
Variant variantFor(const FrameRegion& region, const Variant& full) {
    // Fields a region's branch does not use get one fixed value, so frames that differ only in
    // those fields share a program. The body region, for instance, has the same variant under a
    // solid and a gradient background. The device flag stays off even for a shadow cast by a
    // device, as the shader takes that shape from the block.
    Variant reduced{.region = region.region,
                    .tilt = false,
                    .shadow = false,
                    .device = false,
                    .background = std::nullopt,
                    .caption = region.caption};
    switch (region.region) {
    case Region::full:
        return full;
    case Region::shadow:
        reduced.shadow = true;
        [[fallthrough]];
    case Region::background:
        reduced.background = full.background;
        break;
    case Region::interior:
    case Region::body:
    case Region::well:
        break;
    }
    return reduced;
}

// Every variant `fullVariant` and `variantFor` can give, the full program first.
std::vector<Variant> everyVariant() {
    using BackgroundMode = CompositorShader::BackgroundMode;
    // The set removes repeats: the loops insert 288 times but leave 43 variants. These are the
    // default one, 24 full ones (2 × 2 × 2 × 3), 6 each for background and shadow (3 backgrounds,
    // caption or not) and 2 each for interior, body and well.
    std::set<Variant> all{Variant{}};
    for (bool tilt : {false, true})
        for (bool shadow : {false, true})
            for (bool device : {false, true})
                for (BackgroundMode background :
                     {BackgroundMode::solid, BackgroundMode::linearGradient, BackgroundMode::transparent}) {
                    const Variant full{.region = Region::full,
                                       .tilt = tilt,
                                       .shadow = shadow,
                                       .device = device,
                                       .background = background,
                                       .caption = true};
                    for (Region region : {Region::full, Region::interior, Region::background, Region::shadow,
                                          Region::body, Region::well})
                        for (bool caption : {false, true})
                            all.insert(variantFor(FrameRegion{.region = region, .caption = caption}, full));
                }
    std::vector<Variant> ordered{Variant{}};
    for (const Variant& variant : all)
        if (variant != Variant{}) ordered.push_back(variant);
    return ordered;
}

// Makes the target current for drawing over the whole of it, every colour channel written as it is.
void bindTarget(unsigned framebuffer, int width, int height) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw FrameCompositor::CompositorError(FrameCompositor::CompositorError::Kind::noCommandBuffer,
                                               "the target's framebuffer is not complete");
    // The viewport spans the whole target even when only a region is drawn. The scissor box does
    // the cutting, so uv keeps its meaning across regions.
    glViewport(0, 0, width, height);
    // The shader does its own compositing and writes straight alpha, so blending would mix in the
    // target's old contents. Culling must be off because the triangle is wound clockwise.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// A bound sampler object overrides the parameters of whatever texture is on its unit, so leaving
// it there would change how later drawing by others samples.
void unbindSamplers() {
    glBindSampler(CompositorShader::sourceTextureUnit, 0);
    glBindSampler(CompositorShader::captionTextureUnit, 0);
}

} // namespace

// The function-try-block also catches errors from the member initialisers. The comma expression
// checks the context before the buffer is created. The sampler is made last, after everything that
// can throw, because the destructor does not run for a constructor that failed.
FrameCompositor::FrameCompositor() try
    : uniformBuffer_((GpuContext::requireCurrent(), sizeof(FrameUniforms)))
    , blankTexture_(makeBlankTexture()) {
    // The full program, every pass decided at run time: compiled now so that a shader that does not
    // compile fails the creation.
    program(Variant{});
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

// Finds or builds the program of a variant. Sampler units and block binding are stored in the
// program object, so they are set once here; `bgraTarget` differs between targets, so only its
// location is kept. A failed compilation throws before the insertion and leaves no entry behind.
// Building one changes the current program, so callers select theirs afterwards.
FrameCompositor::Program& FrameCompositor::program(const Variant& variant) {
    if (auto found = programs_.find(variant); found != programs_.end()) return found->second;
    Program made{compile(CompositorShader::fragmentSource(variant)), -1};
    made.shader.use();
    made.shader.setSampler(CompositorShader::sourceSamplerName, CompositorShader::sourceTextureUnit);
    made.shader.setSampler(CompositorShader::captionSamplerName, CompositorShader::captionTextureUnit);
    made.shader.bindUniformBlock(CompositorShader::uniformBlockName, uniformBinding);
    made.bgraTargetLocation = made.shader.uniformLocation(CompositorShader::bgraTargetName);
    return programs_.emplace(variant, std::move(made)).first->second;
}

// Deleting the sampler is a GL call, so the context has to be current here as well.
FrameCompositor::~FrameCompositor() {
    if (sampler_ != 0) glDeleteSamplers(1, &sampler_);
}

// Passing true makes the shader swap red and blue: opaque red leaves it as (0, 0, 1, 1), which
// reads as red once the stored bytes are taken as BGRA.
void FrameCompositor::render(const GpuTexture& source, RenderTarget& into, const Project& project, double at,
                             const std::optional<CursorFrame>& cursor) {
    draw(source, into.framebuffer(), into.width(), into.height(), true, project, at, cursor);
}

void FrameCompositor::render(const GpuTexture& source, const ScreenTarget& into, const Project& project,
                             double at, const std::optional<CursorFrame>& cursor) {
    draw(source, into.framebuffer, into.width, into.height, false, project, at, cursor);
}

// Compiles each variant and draws one pixel with it, since drivers may put off part of the work
// until a program's first draw. This overwrites the target's bottom-left pixel, so it belongs
// before a frame is drawn, not after.
void FrameCompositor::prepare(const GpuTexture& source, const ScreenTarget& into) {
    try {
        GpuContext::requireCurrent();
        bindTarget(into.framebuffer, into.width, into.height);
        bindInputs(FrameUniforms{}, source, blankTexture_);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        for (const Variant& variant : everyVariant()) {
            Program& made = program(variant);
            made.shader.use();
            glUniform1i(made.bgraTargetLocation, 0);
            triangle_.draw();
        }
        glDisable(GL_SCISSOR_TEST);
        unbindSamplers();
        GpuContext::finish();
    } catch (const GpuError& error) {
        glDisable(GL_SCISSOR_TEST);
        unbindSamplers();
        throw fromGpuError(error);
    }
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
    // Has to come before `bindInputs` and `drawRegions`: it writes the caption's box into `u`,
    // which the one uploads and the other divides into regions. The shared pointer keeps the
    // texture alive until the GPU has finished.
    const std::shared_ptr<const GpuTexture> caption = placeCaption(u, project, at, canvas);
    try {
        bindTarget(framebuffer, width, height);
        bindInputs(u, source, caption ? *caption : blankTexture_);
        drawRegions(u, width, height, bgraTarget);
        unbindSamplers();
        // The frame is finished when render returns: the target can be read or shown at once.
        GpuContext::finish();
    } catch (const GpuError& error) {
        // An error can arise between two regions, when a variant is compiled with the scissor test
        // already on.
        glDisable(GL_SCISSOR_TEST);
        unbindSamplers();
        throw fromGpuError(error);
    }
}

// Returns null and leaves `u` untouched when the project has no captions or none is laid out at
// this time; `draw` then binds the blank texture.
std::shared_ptr<const GpuTexture> FrameCompositor::placeCaption(FrameUniforms& u, const Project& project,
                                                                double at, Size canvas) {
    if (!project.captions) return nullptr;
    const std::optional<CaptionRenderer::Layout> layout =
        captionRenderer_.layout(*project.captions, at, canvas);
    if (!layout) return nullptr;
    u.captionOrigin = {static_cast<float>(layout->origin.x), static_cast<float>(layout->origin.y)};
    u.captionSize = {static_cast<float>(layout->size.width), static_cast<float>(layout->size.height)};
    return layout->texture;
}

void FrameCompositor::bindInputs(const FrameUniforms& u, const GpuTexture& source,
                                 const GpuTexture& caption) {
    uniformBuffer_.updateWith(u);
    uniformBuffer_.bind(uniformBinding);
    source.bind(CompositorShader::sourceTextureUnit);
    glBindSampler(CompositorShader::sourceTextureUnit, sampler_);
    caption.bind(CompositorShader::captionTextureUnit);
    glBindSampler(CompositorShader::captionTextureUnit, sampler_);
    glActiveTexture(GL_TEXTURE0);
}

// Nothing clears the target first, so a pixel that no region covers keeps its old contents.
// `variants` runs parallel to `regions`, index by index.
void FrameCompositor::drawRegions(const FrameUniforms& u, int width, int height, bool bgraTarget) {
    const Variant full = fullVariant(u);
    const std::vector<FrameRegion> regions = frameRegions(u, width, height);
    std::vector<Variant> variants;
    variants.reserve(regions.size());
    for (const FrameRegion& region : regions)
        variants.push_back(variantFor(region, full));

    glEnable(GL_SCISSOR_TEST);
    // Drawn grouped by variant, so that each program is made current once.
    std::vector<bool> drawn(regions.size(), false);
    // For variants A, B, A, C the first round draws regions 0 and 2, the second region 1; round 2
    // is skipped and the last draws region 3. Starting k at i is enough, as everything before i is
    // drawn by then.
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (drawn[i]) continue;
        Program& chosen = program(variants[i]);
        chosen.shader.use();
        // A program keeps its uniform values between frames, so one last used for the other kind
        // of target would still hold that target's setting.
        glUniform1i(chosen.bgraTargetLocation, bgraTarget ? 1 : 0);
        for (std::size_t k = i; k < regions.size(); ++k) {
            if (drawn[k] || variants[k] != variants[i]) continue;
            drawn[k] = true;
            // In a picture 1080 rows high, a region with y = 100 and height 200 gets a scissor box
            // starting at 1080 - 100 - 200 = 780.
            const FrameRegion& region = regions[k];
            // Scissor boxes count rows from the bottom; the picture's top is drawn at the top.
            glScissor(region.x, height - region.y - region.height, region.width, region.height);
            triangle_.draw();
        }
    }
    glDisable(GL_SCISSOR_TEST);
}

} // namespace ostraline
