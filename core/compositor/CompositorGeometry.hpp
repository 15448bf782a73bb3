#pragma once
// The numbers that shape the pointer, the click ripple and the device frame, in one table: the frame
// layout and `frameRegions` read them here, and the compositor's shader receives each as a `#define`
// of its name (see `glslDefines`), so that what the shader draws and where the regions expect it to
// draw cannot drift apart.
//
// Fractions say what they are fractions of; pixels are output pixels at camera scale 1.

#include <array>
#include <string>
#include <string_view>

namespace ostraline {

// One number with the name the shader knows it by.
struct ShaderConstant {
    std::string_view name;
    double value;
    constexpr operator double() const { return value; }
};

struct CompositorGeometry {
    // The base under a laptop or a display: its height, a fraction of the body's height. The layout
    // leaves this much room below the body; the base's parts are measured in it from the body's bottom.
    static constexpr ShaderConstant baseHeight{"BASE_HEIGHT", 0.10};
    // A laptop's slab: its width (of the body's width), its half height (of the base height; its
    // centre lies as far below the body) and its corner (of its half height).
    static constexpr ShaderConstant laptopSlabWidth{"LAPTOP_SLAB_WIDTH", 1.02};
    static constexpr ShaderConstant laptopSlabHalfHeight{"LAPTOP_SLAB_HALF_HEIGHT", 0.28};
    static constexpr ShaderConstant laptopSlabCorner{"LAPTOP_SLAB_CORNER", 0.7};
    // A display's neck: its width (of the body's width), its half height (of the base height; it hangs
    // from the body's bottom) and its corner (of the base height).
    static constexpr ShaderConstant displayNeckWidth{"DISPLAY_NECK_WIDTH", 0.10};
    static constexpr ShaderConstant displayNeckHalfHeight{"DISPLAY_NECK_HALF_HEIGHT", 0.55};
    static constexpr ShaderConstant displayNeckCorner{"DISPLAY_NECK_CORNER", 0.06};
    // A display's foot: its width (of the body's width); its centre below the body, its half height
    // and its corner (of the base height).
    static constexpr ShaderConstant displayFootWidth{"DISPLAY_FOOT_WIDTH", 0.34};
    static constexpr ShaderConstant displayFootCentre{"DISPLAY_FOOT_CENTRE", 1.05};
    static constexpr ShaderConstant displayFootHalfHeight{"DISPLAY_FOOT_HALF_HEIGHT", 0.10};
    static constexpr ShaderConstant displayFootCorner{"DISPLAY_FOOT_CORNER", 0.10};
    // The camera housing straddling the screen's top edge: width and height, of the body's width.
    static constexpr ShaderConstant notchWidth{"NOTCH_WIDTH", 0.14};
    static constexpr ShaderConstant notchHeight{"NOTCH_HEIGHT", 0.024};

    // The pointer's size, of the canvas's shorter side.
    static constexpr ShaderConstant pointerSize{"POINTER_SIZE", 0.035};
    // The arrow lies in [0, width] × [0, height] of the pointer size from its tip; its outline is
    // this much of the size wide, its soft edge this many pixels.
    static constexpr ShaderConstant pointerWidth{"POINTER_WIDTH", 0.70};
    static constexpr ShaderConstant pointerHeight{"POINTER_HEIGHT", 1.10};
    static constexpr ShaderConstant pointerOutline{"POINTER_OUTLINE", 0.06};
    static constexpr ShaderConstant pointerSoftEdge{"POINTER_SOFT_EDGE", 1.5};
    // Pixels beyond the outline where the arrow is still drawn: its soft edge, rounded up.
    static constexpr ShaderConstant pointerReach{"POINTER_REACH", 2.0};
    // The click ripple's ring grows from this radius in pixels to this much of the pointer size; its
    // thickness is this much of the pointer size, never under the pixels after it.
    static constexpr ShaderConstant rippleStartRadius{"RIPPLE_START_RADIUS", 2.0};
    static constexpr ShaderConstant rippleEndRadius{"RIPPLE_END_RADIUS", 1.8};
    static constexpr ShaderConstant rippleThickness{"RIPPLE_THICKNESS", 0.12};
    static constexpr ShaderConstant rippleMinimumThickness{"RIPPLE_MINIMUM_THICKNESS", 1.5};

    // Divisors (the crop, the camera scale, the surface size) are kept at least this far from zero.
    static constexpr ShaderConstant divisorFloor{"DIVISOR_FLOOR", 0.0001};

    static constexpr std::array all{
        baseHeight,        laptopSlabWidth,       laptopSlabHalfHeight,   laptopSlabCorner,
        displayNeckWidth,  displayNeckHalfHeight, displayNeckCorner,      displayFootWidth,
        displayFootCentre, displayFootHalfHeight, displayFootCorner,      notchWidth,
        notchHeight,       pointerSize,           pointerWidth,           pointerHeight,
        pointerOutline,    pointerSoftEdge,       pointerReach,           rippleStartRadius,
        rippleEndRadius,   rippleThickness,       rippleMinimumThickness, divisorFloor,
    };

    // One "#define NAME value" line per constant, each value a GLSL float literal that reads back as
    // the same number whatever the C locale.
    static std::string glslDefines();
};

} // namespace ostraline
