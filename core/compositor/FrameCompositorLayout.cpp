// The frame layout of `FrameCompositor`: where the recording, the device body and its screen go on
// the canvas, the crop, the camera, the background, the shadow, the pointer and the tilt of one frame.
// Computed in doubles, stored as floats.

#include "compositor/FrameCompositor.hpp"
#include "compositor/TiltTransform.hpp"
#include "trajectory/CameraSolver.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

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

    // Camera.
    const CameraSolver::Transform camera = CameraSolver(project.camera).transform(at);
    const double cx = camera.center.x, cy = camera.center.y, s = camera.scale;

    // Tilt shrink and the available area, centred on the canvas.
    const double shrink =
        1.0 /
        ((std::abs(std::sin(canvas.tilt.x * degrees)) + std::abs(std::sin(canvas.tilt.y * degrees))) * 0.55 +
         1);
    const double f = (1 - 2 * canvas.inset) * shrink;
    const Rect available{(W - W * f) / 2, (H - H * f) / 2, W * f, H * f};

    const double sourceAspect = project.source.size.aspect();

    // Device body and screen.
    Rect screen = available;
    Rect body;
    if (const auto& device = canvas.deviceFrame) {
        const auto& bezel = device->bezel;
        const double bodyAspect =
            1 / (bezel.top + bezel.bottom + (1 - 2 * bezel.side) / std::max(device->screenAspect, 0.0001));
        if (bodyAspect < ratio(available.w, available.h)) {
            body.h = available.h;
            body.w = available.h * bodyAspect;
        } else {
            body.w = available.w;
            body.h = available.w / std::max(bodyAspect, 0.0001);
        }
        double base = 0;
        if (hasBase(device->kind)) {
            body.w *= 0.9090909090909091;
            body.h *= 0.9090909090909091;
            base = 0.1 * body.h;
        }
        body.x = (W - body.w) / 2;
        body.y = (H - body.h - base) / 2;
        screen.w = (1 - 2 * bezel.side) * body.w;
        screen.h = body.h - (bezel.top + bezel.bottom) * body.w;
        screen.x = body.x + bezel.side * body.w;
        screen.y = body.y + bezel.top * body.w;
    }

    // Surface and crop.
    Rect surface;
    std::array<double, 2> crop{1, 1};
    if (canvas.contentMode == ContentMode::fit) {
        if (sourceAspect < ratio(screen.w, screen.h)) {
            surface.h = screen.h;
            surface.w = sourceAspect * screen.h;
        } else {
            surface.w = screen.w;
            surface.h = screen.w / std::max(sourceAspect, 0.0001);
        }
        surface.x = screen.x + (screen.w - surface.w) / 2;
        surface.y = screen.y + (screen.h - surface.h) / 2;
    } else {
        surface = screen;
        if (screen.h == 0) {
            crop = sourceAspect > 0 ? std::array<double, 2>{0, 1}
                                    : std::array<double, 2>{1, std::max(sourceAspect, 0.0001) / 0.0001};
        } else {
            const double screenAspect = screen.w / screen.h;
            if (screenAspect < sourceAspect)
                crop = {screenAspect / std::max(sourceAspect, 0.0001), 1};
            else
                crop = {1, std::max(sourceAspect, 0.0001) / std::max(screenAspect, 0.0001)};
        }
    }
    u.surfaceOrigin = float2(surface.x, surface.y);
    u.surfaceSize = float2(surface.w, surface.h);
    u.sourceCrop = float2(crop[0], crop[1]);
    if (!canvas.deviceFrame) body = surface;
    u.bodyOrigin = float2(body.x, body.y);
    u.bodySize = float2(body.w, body.h);
    u.screenOrigin = float2(screen.x, screen.y);
    u.screenSize = float2(screen.w, screen.h);

    // Camera centre: with `fill` the view rests on the anchor and moves to the beat's centre as the
    // zoom grows.
    if (canvas.contentMode == ContentMode::fit) {
        u.cameraCenter = float2(cx, cy);
    } else {
        double w = (s - 1) / 0.35;
        w = std::isnan(w) ? 1.0 : std::clamp(w, 0.0, 1.0);
        const Point anchor = canvas.contentAnchor;
        u.cameraCenter = float2(anchor.x + (cx - anchor.x) * w, anchor.y + (cy - anchor.y) * w);
    }
    u.cameraScale = static_cast<float>(s);

    // Background.
    const BackgroundComponents background = backgroundComponents(canvas.background);
    u.backgroundTop = background.top;
    u.backgroundBottom = background.bottom;
    u.backgroundMode = background.mode;
    u.gradientAngle = static_cast<float>(background.angle * degrees);

    // Pointer.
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
    u.cursorSize = static_cast<float>(std::min(W, H) * 0.035 * pointerScale);

    // Corners and shadow, in output pixels.
    u.cornerRadius = static_cast<float>(canvas.cornerRadius);
    u.shadowRadius = static_cast<float>(canvas.shadow.radius);
    u.shadowOffset = float2(canvas.shadow.offset.x, canvas.shadow.offset.y);
    u.shadowColor = {0, 0, 0, static_cast<float>(canvas.shadow.opacity)};

    // Device fields.
    if (const auto& device = canvas.deviceFrame) {
        u.bodyColor = colorFromHex(device->bodyColor);
        u.bodyRadius = static_cast<float>(body.w * device->bodyRadius);
        u.screenRadius = static_cast<float>(body.w * device->screenRadius);
        u.notchWidth = device->hasNotch ? static_cast<float>(0.14 * body.w) : 0.0f;
        u.deviceMode = static_cast<float>(static_cast<int>(device->kind) + 1);
    } else {
        u.bodyColor = colorFromHex("#000000");
        u.bodyRadius = static_cast<float>(canvas.cornerRadius);
        u.screenRadius = 0;
        u.notchWidth = 0;
        u.deviceMode = 0;
    }

    // Tilt.
    const Matrix3 m = TiltTransform::forward(canvas.tilt, std::max(W, H) * 2.2);
    if (std::abs(TiltTransform::determinant(m)) > 1e-9f) {
        const Matrix3 inverse = TiltTransform::inverse(m);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                u.tiltInverse[static_cast<std::size_t>(c * 4 + r)] =
                    inverse[static_cast<std::size_t>(c * 3 + r)];
    }
    u.tiltCenter = float2(body.x + body.w / 2, body.y + body.h / 2);
    u.tiltEnabled = (canvas.tilt.x == 0 && canvas.tilt.y == 0) ? 0.0f : 1.0f;

    u.captionOrigin = {0, 0};
    u.captionSize = {0, 0};
    return u;
}

} // namespace ostraline
