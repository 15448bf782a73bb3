// The frame layout of `FrameCompositor`: where the recording, the device body and its screen go on
// the canvas, the crop, the camera, the background, the shadow, the pointer and the tilt of one frame.
// Computed in doubles, stored as floats.

#include "compositor/CompositorGeometry.hpp"
#include "compositor/FrameCompositor.hpp"
#include "compositor/TiltTransform.hpp"
#include "trajectory/CameraSolver.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <type_traits>
#include <variant>

namespace ostraline {
namespace {

constexpr double degrees = std::numbers::pi / 180.0;

std::array<float, 2> float2(double x, double y) {
    return {static_cast<float>(x), static_cast<float>(y)};
}

// A width-over-height ratio that is 0 for a zero height, so that an empty area never counts as wide.
double ratio(double width, double height) {
    return height != 0 ? width / height : 0.0;
}

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// The area the framed object may take: the canvas less its inset, shrunk so that a tilted plane stays
// inside the canvas, centred.
Rect availableArea(const Canvas& canvas, double W, double H) {
    const double shrink =
        1.0 /
        ((std::abs(std::sin(canvas.tilt.x * degrees)) + std::abs(std::sin(canvas.tilt.y * degrees))) * 0.55 +
         1);
    const double f = (1 - 2 * canvas.inset) * shrink;
    return {(W - W * f) / 2, (H - H * f) / 2, W * f, H * f};
}

// A device's body, as large as its proportions allow in the available area (less its base) and
// centred with the base, and its screen inside the bezels.
struct DeviceRects {
    Rect body;
    Rect screen;
};

DeviceRects deviceRects(const DeviceFrame& device, const Rect& available, double W, double H) {
    const auto& bezel = device.bezel;
    const double bodyAspect =
        1 / (bezel.top + bezel.bottom + (1 - 2 * bezel.side) / std::max(device.screenAspect, 0.0001));
    Rect body;
    if (bodyAspect < ratio(available.w, available.h)) {
        body.h = available.h;
        body.w = available.h * bodyAspect;
    } else {
        body.w = available.w;
        body.h = available.w / std::max(bodyAspect, 0.0001);
    }
    double base = 0;
    if (hasBase(device.kind)) {
        // Body and base together fill what the body alone would.
        body.w *= 1 / (1 + CompositorGeometry::baseHeight);
        body.h *= 1 / (1 + CompositorGeometry::baseHeight);
        base = CompositorGeometry::baseHeight * body.h;
    }
    body.x = (W - body.w) / 2;
    body.y = (H - body.h - base) / 2;
    Rect screen;
    screen.w = (1 - 2 * bezel.side) * body.w;
    screen.h = body.h - (bezel.top + bezel.bottom) * body.w;
    screen.x = body.x + bezel.side * body.w;
    screen.y = body.y + bezel.top * body.w;
    return {body, screen};
}

// Where the recording goes on the screen, and the part of it that shows (1 is all of it).
struct SurfaceRect {
    Rect surface;
    std::array<double, 2> crop{1, 1};
};

// `fit` shows all of the recording, as large as fits; `fill` covers the screen and crops the rest.
SurfaceRect surfaceRect(ContentMode mode, const Rect& screen, double sourceAspect) {
    SurfaceRect out;
    Rect& surface = out.surface;
    if (mode == ContentMode::fit) {
        if (sourceAspect < ratio(screen.w, screen.h)) {
            surface.h = screen.h;
            surface.w = sourceAspect * screen.h;
        } else {
            surface.w = screen.w;
            surface.h = screen.w / std::max(sourceAspect, 0.0001);
        }
        surface.x = screen.x + (screen.w - surface.w) / 2;
        surface.y = screen.y + (screen.h - surface.h) / 2;
        return out;
    }
    surface = screen;
    if (screen.h == 0) {
        out.crop = sourceAspect > 0 ? std::array<double, 2>{0, 1}
                                    : std::array<double, 2>{1, std::max(sourceAspect, 0.0001) / 0.0001};
    } else {
        const double screenAspect = screen.w / screen.h;
        if (screenAspect < sourceAspect)
            out.crop = {screenAspect / std::max(sourceAspect, 0.0001), 1};
        else
            out.crop = {1, std::max(sourceAspect, 0.0001) / std::max(screenAspect, 0.0001)};
    }
    return out;
}

// The camera's centre: with `fill` the view rests on the anchor and moves to the beat's centre as the
// zoom grows.
std::array<float, 2> cameraCentre(const Canvas& canvas, const CameraSolver::Transform& camera) {
    const double cx = camera.center.x, cy = camera.center.y, s = camera.scale;
    if (canvas.contentMode == ContentMode::fit) return float2(cx, cy);
    double w = (s - 1) / 0.35;
    w = std::isnan(w) ? 1.0 : std::clamp(w, 0.0, 1.0);
    const Point anchor = canvas.contentAnchor;
    return float2(anchor.x + (cx - anchor.x) * w, anchor.y + (cy - anchor.y) * w);
}

void setPointer(FrameUniforms& u, const std::optional<CursorFrame>& cursor, double W, double H) {
    double pointerScale = 1;
    if (cursor) {
        u.cursorPosition = float2(cursor->position.x, cursor->position.y);
        u.ripplePosition = float2(cursor->ripplePosition.x, cursor->ripplePosition.y);
        u.cursorOpacity = static_cast<float>(cursor->opacity);
        u.rippleProgress = static_cast<float>(cursor->rippleProgress);
        pointerScale = cursor->scale;
    } else {
        u.cursorOpacity = 0;
        u.rippleProgress = -1;
    }
    u.cursorSize = static_cast<float>(std::min(W, H) * CompositorGeometry::pointerSize * pointerScale);
}

// Corners and shadow, in output pixels.
void setCornersAndShadow(FrameUniforms& u, const Canvas& canvas) {
    u.cornerRadius = static_cast<float>(canvas.cornerRadius);
    u.shadowRadius = static_cast<float>(canvas.shadow.radius);
    u.shadowOffset = float2(canvas.shadow.offset.x, canvas.shadow.offset.y);
    u.shadowColor = {0, 0, 0, static_cast<float>(canvas.shadow.opacity)};
}

// The body's colour, corners and housing; without a device the body is the surface itself.
void setDevice(FrameUniforms& u, const Canvas& canvas, const Rect& body) {
    if (const auto& device = canvas.deviceFrame) {
        u.bodyColor = colorFromHex(device->bodyColor);
        u.bodyRadius = static_cast<float>(body.w * device->bodyRadius);
        u.screenRadius = static_cast<float>(body.w * device->screenRadius);
        u.notchWidth = device->hasNotch ? static_cast<float>(CompositorGeometry::notchWidth * body.w) : 0.0f;
        u.deviceMode = static_cast<float>(static_cast<int>(device->kind) + 1);
    } else {
        u.bodyColor = colorFromHex("#000000");
        u.bodyRadius = static_cast<float>(canvas.cornerRadius);
        u.screenRadius = 0;
        u.notchWidth = 0;
        u.deviceMode = 0;
    }
}

// The tilt's inverse (identity where it cannot be inverted), about the body's centre.
void setTilt(FrameUniforms& u, const Tilt& tilt, const Rect& body, double W, double H) {
    const Matrix3 m = TiltTransform::forward(tilt, std::max(W, H) * 2.2);
    if (std::abs(TiltTransform::determinant(m)) > 1e-9f) {
        const Matrix3 inverse = TiltTransform::inverse(m);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                u.tiltInverse[static_cast<std::size_t>(c * 4 + r)] =
                    inverse[static_cast<std::size_t>(c * 3 + r)];
    }
    u.tiltCenter = float2(body.x + body.w / 2, body.y + body.h / 2);
    u.tiltEnabled = (tilt.x == 0 && tilt.y == 0) ? 0.0f : 1.0f;
}

} // namespace

FrameCompositor::BackgroundComponents FrameCompositor::backgroundComponents(const Background& background) {
    const Float4 dark = colorFromHex("#101014");
    return std::visit(
        [&](const auto& value) -> BackgroundComponents {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Background::Solid>) {
                const Float4 c = colorFromHex(value.hex);
                return {c, c, 0, 0};
            } else if constexpr (std::is_same_v<T, Background::LinearGradient>) {
                return {colorFromHex(value.from), colorFromHex(value.to), 1, value.angle};
            } else if constexpr (std::is_same_v<T, Background::MeshGradient>) {
                // Drawn as a linear gradient at 45° between its first two stops.
                const auto& stops = value.stops;
                const Float4 top = stops.empty() ? dark : colorFromHex(stops[0]);
                const Float4 bottom = stops.size() >= 2 ? colorFromHex(stops[1]) : top;
                return {top, bottom, 1, 45};
            } else if constexpr (std::is_same_v<T, Background::Transparent>) {
                return {Float4{0, 0, 0, 0}, Float4{0, 0, 0, 0}, 2, 0};
            } else {
                // Images and the blurred recording are drawn as the solid dark colour.
                return {dark, dark, 0, 0};
            }
        },
        background.value);
}

FrameUniforms FrameCompositor::uniforms(const Project& project, double at, Size canvasSize,
                                        const std::optional<CursorFrame>& cursor) {
    const Canvas& canvas = project.canvas;
    const double W = canvasSize.width;
    const double H = canvasSize.height;
    FrameUniforms u;
    u.canvasSize = float2(W, H);

    // Device body and screen; without a device the screen is the available area.
    const Rect available = availableArea(canvas, W, H);
    DeviceRects device{{}, available};
    if (canvas.deviceFrame) device = deviceRects(*canvas.deviceFrame, available, W, H);
    const auto [surface, crop] = surfaceRect(canvas.contentMode, device.screen, project.source.size.aspect());
    if (!canvas.deviceFrame) device.body = surface;
    u.surfaceOrigin = float2(surface.x, surface.y);
    u.surfaceSize = float2(surface.w, surface.h);
    u.sourceCrop = float2(crop[0], crop[1]);
    u.bodyOrigin = float2(device.body.x, device.body.y);
    u.bodySize = float2(device.body.w, device.body.h);
    u.screenOrigin = float2(device.screen.x, device.screen.y);
    u.screenSize = float2(device.screen.w, device.screen.h);

    const CameraSolver::Transform camera = CameraSolver(project.camera).transform(at);
    u.cameraCenter = cameraCentre(canvas, camera);
    u.cameraScale = static_cast<float>(camera.scale);

    const BackgroundComponents background = backgroundComponents(canvas.background);
    u.backgroundTop = background.top;
    u.backgroundBottom = background.bottom;
    u.backgroundMode = background.mode;
    u.gradientAngle = static_cast<float>(background.angle * degrees);

    setPointer(u, cursor, W, H);
    setCornersAndShadow(u, canvas);
    setDevice(u, canvas, device.body);
    setTilt(u, canvas.tilt, device.body, W, H);
    u.captionOrigin = {0, 0};
    u.captionSize = {0, 0};
    return u;
}

} // namespace ostraline
