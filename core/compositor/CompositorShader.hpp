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
//
// Numbers: the pointer's, the ripple's and the device frame's come from `CompositorGeometry`, whose
// defines are prepended to the text with those of the variant.
//
// Variants: the software rasteriser pays for every pass at every pixel, so the compositor compiles the
// same text with passes a frame cannot draw left out, and with reduced variants for regions of the
// picture where only the recording, only the background (with the shadow), a device's body or its
// screen well can show (see `frameRegions`). Each variant gives, where it is used, exactly the colours
// of the full program.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace ostraline {

struct CompositorShader {
    enum class Region {
        full = 0,       // every pass
        interior = 1,   // deep inside the surface, away from pointer, ripple and housing
        background = 2, // out of reach of every layer but the background
        shadow = 3,     // out of reach of every layer but the background and the shadow
        body = 4,       // inside an opaque device body, away from its screen and housing
        well = 5,       // inside the screen well, away from the recording and the housing
    };

    // The background of every pixel of a frame, as the block's `backgroundMode` codes it.
    enum class BackgroundMode { solid = 0, linearGradient = 1, transparent = 2 };

    // One compiled form of the program; the default is the full program, every pass decided at run
    // time. Variants compare by every field, so they can key a cache of programs.
    struct Variant {
        Region region = Region::full;
        bool tilt = true;   // the tilt pass may run
        bool shadow = true; // the shadow pass may run
        bool device = true; // the device frame and camera housing passes may run
        // The background drawn by every pixel, fixed when the program is compiled; none: read from
        // the block at run time.
        std::optional<BackgroundMode> background;
        bool caption = true; // a reduced variant draws the caption over its colour
        friend auto operator<=>(const Variant&, const Variant&) = default;
    };

    static std::string_view vertexSource();
    // The full program, every pass decided at run time: `fragmentSource(Variant{})`.
    static std::string fragmentSource();
    static std::string fragmentSource(const Variant& variant);

    // Names in the program.
    static constexpr const char* uniformBlockName = "Uniforms";
    static constexpr const char* sourceSamplerName = "sourceTexture";
    static constexpr const char* captionSamplerName = "captionTexture";
    static constexpr const char* bgraTargetName = "bgraTarget";
    // The texture units the two samplers read.
    static constexpr unsigned sourceTextureUnit = 0;
    static constexpr unsigned captionTextureUnit = 1;
};

} // namespace ostraline
