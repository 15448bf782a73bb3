#pragma once
// The compositor's GLSL program, as source text compiled when a compositor is made. The vertex stage
// "compositorVertex" draws one attribute-less triangle over the whole target; the fragment stage
// "compositorFragment" runs every pass of a frame (background, shadow, device frame, surface, ripple,
// pointer, camera housing, captions) on premultiplied colours and writes straight alpha.
//
// Interface: the uniform block `Uniforms` (std140, the bytes of `FrameUniforms`), the samplers
// `sourceTexture` (the recording's frame) and `captionTexture` (the caption picture), and the integer
// `bgraTarget`: 1 when the target stores BGRA bytes in RGBA storage (a `RenderTarget`), 0 when it is a
// framebuffer shown as it is (the preview's).

#include <string_view>

namespace ostraline {

struct CompositorShader {
    static std::string_view vertexSource();
    static std::string_view fragmentSource();

    // Names in the program.
    static constexpr const char* uniformBlockName = "Uniforms";
    static constexpr const char* sourceSamplerName = "sourceTexture";
    static constexpr const char* captionSamplerName = "captionTexture";
    static constexpr const char* bgraTargetName = "bgraTarget";
};

} // namespace ostraline
