#pragma once
// The block of constants the compositor's shader reads for one frame, computed on the processor by
// the frame layout. The struct mirrors the shader's `std140` uniform block `Uniforms` byte for byte
// (304 bytes): float arrays with explicit padding, every offset pinned below. Pixel positions are
// output pixels, origin at the top-left corner of the canvas, y downwards; colours are straight RGBA
// in 0 to 1; source-space positions are normalised to the recording.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace ostraline {

struct alignas(16) FrameUniforms {
    std::array<float, 4> backgroundTop{};
    std::array<float, 4> backgroundBottom{};
    std::array<float, 4> shadowColor{};
    std::array<float, 2> canvasSize{};
    std::array<float, 2> surfaceOrigin{};
    std::array<float, 2> surfaceSize{};
    std::array<float, 2> cameraCenter{};
    float cameraScale = 1;
    float cornerRadius = 0;
    float shadowRadius = 0;
    float padding0_ = 0;
    std::array<float, 2> shadowOffset{};
    float gradientAngle = 0;  // radians
    float backgroundMode = 0; // 0 solid, 1 linear gradient, 2 transparent
    std::array<float, 2> cursorPosition{};
    std::array<float, 2> ripplePosition{};
    float cursorSize = 0; // pixels at camera scale 1
    float cursorOpacity = 0;
    float rippleProgress = -1; // negative: no ripple
    float padding1_ = 0;
    std::array<float, 2> bodyOrigin{};
    std::array<float, 2> bodySize{};
    std::array<float, 2> screenOrigin{};
    std::array<float, 2> screenSize{};
    std::array<float, 4> bodyColor{};
    float bodyRadius = 0;
    float screenRadius = 0;
    float deviceMode = 0; // 0 none, 1 phone, 2 tablet, 3 laptop, 4 display
    float notchWidth = 0;
    std::array<float, 2> captionOrigin{};
    std::array<float, 2> captionSize{}; // zero: no caption this frame
    // Three columns of three floats, each column padded to 16 bytes (std140 mat3).
    std::array<float, 12> tiltInverse{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    std::array<float, 2> tiltCenter{};
    float tiltEnabled = 0;
    float padding2_ = 0;
    std::array<float, 2> sourceCrop{1, 1};
    std::array<float, 2> padding3_{};

    // Element (column, row) of `tiltInverse`.
    float tiltInverseAt(int column, int row) const {
        return tiltInverse[static_cast<std::size_t>(column * 4 + row)];
    }

    // One named field of the block with its byte offset: the table the shader's block declaration is
    // checked against (the driver reports its offsets by these names).
    struct Field {
        std::string_view name;
        std::size_t offset;
        std::size_t size;
    };
    // Every field of the block in declaration order (padding left out).
    static std::span<const Field> fields();
};

static_assert(sizeof(FrameUniforms) == 304);
static_assert(offsetof(FrameUniforms, backgroundTop) == 0);
static_assert(offsetof(FrameUniforms, backgroundBottom) == 16);
static_assert(offsetof(FrameUniforms, shadowColor) == 32);
static_assert(offsetof(FrameUniforms, canvasSize) == 48);
static_assert(offsetof(FrameUniforms, surfaceOrigin) == 56);
static_assert(offsetof(FrameUniforms, surfaceSize) == 64);
static_assert(offsetof(FrameUniforms, cameraCenter) == 72);
static_assert(offsetof(FrameUniforms, cameraScale) == 80);
static_assert(offsetof(FrameUniforms, cornerRadius) == 84);
static_assert(offsetof(FrameUniforms, shadowRadius) == 88);
static_assert(offsetof(FrameUniforms, shadowOffset) == 96);
static_assert(offsetof(FrameUniforms, gradientAngle) == 104);
static_assert(offsetof(FrameUniforms, backgroundMode) == 108);
static_assert(offsetof(FrameUniforms, cursorPosition) == 112);
static_assert(offsetof(FrameUniforms, ripplePosition) == 120);
static_assert(offsetof(FrameUniforms, cursorSize) == 128);
static_assert(offsetof(FrameUniforms, cursorOpacity) == 132);
static_assert(offsetof(FrameUniforms, rippleProgress) == 136);
static_assert(offsetof(FrameUniforms, bodyOrigin) == 144);
static_assert(offsetof(FrameUniforms, bodySize) == 152);
static_assert(offsetof(FrameUniforms, screenOrigin) == 160);
static_assert(offsetof(FrameUniforms, screenSize) == 168);
static_assert(offsetof(FrameUniforms, bodyColor) == 176);
static_assert(offsetof(FrameUniforms, bodyRadius) == 192);
static_assert(offsetof(FrameUniforms, screenRadius) == 196);
static_assert(offsetof(FrameUniforms, deviceMode) == 200);
static_assert(offsetof(FrameUniforms, notchWidth) == 204);
static_assert(offsetof(FrameUniforms, captionOrigin) == 208);
static_assert(offsetof(FrameUniforms, captionSize) == 216);
static_assert(offsetof(FrameUniforms, tiltInverse) == 224);
static_assert(offsetof(FrameUniforms, tiltCenter) == 272);
static_assert(offsetof(FrameUniforms, tiltEnabled) == 280);
static_assert(offsetof(FrameUniforms, sourceCrop) == 288);

} // namespace ostraline
