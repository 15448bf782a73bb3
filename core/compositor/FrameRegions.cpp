#include "compositor/FrameRegions.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace ostraline {
namespace {

using Region = CompositorShader::Region;

// A rectangle in pixels, [x0, x1) × [y0, y1).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool finite() const {
        return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    }
    Box grown(double by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

Box boxOf(double x, double y, double w, double h) {
    return {x, y, x + w, y + h};
}

// The same arithmetic as the shader's: a source-space position on the surface.
std::array<double, 2> onSurface(const FrameUniforms& u, std::array<float, 2> position) {
    std::array<double, 2> pixel{};
    for (std::size_t i = 0; i < 2; ++i) {
        const float crop = std::abs(u.sourceCrop[i]) < 0.0001f ? 0.0001f : u.sourceCrop[i];
        const float local = (position[i] - u.cameraCenter[i]) * u.cameraScale / crop + 0.5f;
        pixel[i] = u.surfaceOrigin[i] + local * u.surfaceSize[i];
    }
    return pixel;
}

} // namespace

std::vector<FrameRegion> frameRegions(const FrameUniforms& u, int width, int height) {
    const std::vector<FrameRegion> whole{{0, 0, width, height, Region::full}};
    if (width <= 0 || height <= 0) return {};
    const bool hasDevice = u.deviceMode > 0.5f;
    if (u.tiltEnabled > 0.5f || !(u.surfaceSize[0] >= 2) || !(u.surfaceSize[1] >= 2) ||
        (hasDevice && (!(u.bodySize[0] >= 0) || !(u.bodySize[1] >= 0) || !(u.screenSize[0] >= 0) ||
                       !(u.screenSize[1] >= 0))))
        return whole;

    const Box surface = boxOf(u.surfaceOrigin[0], u.surfaceOrigin[1], u.surfaceSize[0], u.surfaceSize[1]);
    const double margin = 2; // beyond the one pixel of every soft edge, and float rounding

    // Deep inside the surface: the recording covers fully (box distance -1 or less).
    const double inset = std::max<double>(u.cornerRadius, 0) + margin;
    const Box interior{surface.x0 + inset, surface.y0 + inset, surface.x1 - inset, surface.y1 - inset};

    // Everything but the background and the shadow lies in here.
    std::vector<Box> reach{surface.grown(margin)};
    const double notchHeight = static_cast<double>(u.bodySize[0]) * 0.024;
    const Box notch{u.screenOrigin[0] + u.screenSize[0] * 0.5 - u.notchWidth * 0.5 - margin,
                    u.screenOrigin[1] - notchHeight * 0.5 - margin,
                    u.screenOrigin[0] + u.screenSize[0] * 0.5 + u.notchWidth * 0.5 + margin,
                    u.screenOrigin[1] + notchHeight * 0.5 + margin};
    const bool hasNotch = hasDevice && u.notchWidth > 0;
    if (hasDevice) {
        const Box body = boxOf(u.bodyOrigin[0], u.bodyOrigin[1], u.bodySize[0], u.bodySize[1]);
        reach.push_back(body.grown(margin));
        reach.push_back(
            boxOf(u.screenOrigin[0], u.screenOrigin[1], u.screenSize[0], u.screenSize[1]).grown(margin));
        if (u.deviceMode > 2.5f) {
            const double centreX = u.bodyOrigin[0] + u.bodySize[0] * 0.5;
            const double baseHeight = u.bodySize[1] * 0.10;
            reach.push_back(Box{centreX - u.bodySize[0] * 0.51, body.y1, centreX + u.bodySize[0] * 0.51,
                                body.y1 + baseHeight * 1.15}
                                .grown(margin));
        }
        if (hasNotch) reach.push_back(notch);
    }
    std::vector<Box> shadowReach;
    if (u.shadowRadius > 0) {
        const Box object =
            hasDevice ? boxOf(u.bodyOrigin[0], u.bodyOrigin[1], u.bodySize[0], u.bodySize[1]) : surface;
        shadowReach.push_back(Box{object.x0 + u.shadowOffset[0], object.y0 + u.shadowOffset[1],
                                  object.x1 + u.shadowOffset[0], object.y1 + u.shadowOffset[1]}
                                  .grown(u.shadowRadius + margin));
    }

    // Small layers the interior variant leaves out; the caption also lies over the background.
    std::vector<Box> overInterior;
    std::vector<Box> overBackground;
    if (u.captionSize[0] > 0.5f && u.captionSize[1] > 0.5f) {
        const Box caption =
            boxOf(u.captionOrigin[0], u.captionOrigin[1], u.captionSize[0], u.captionSize[1]).grown(margin);
        overInterior.push_back(caption);
        overBackground.push_back(caption);
    }
    if (hasNotch) overInterior.push_back(notch);
    const double size = static_cast<double>(u.cursorSize) * u.cameraScale;
    if (u.cursorOpacity > 0.001f) {
        const auto tip = onSurface(u, u.cursorPosition);
        const double spread = std::abs(size) * 0.06 + 2 + margin;
        overInterior.push_back(
            Box{tip[0] + std::min(0.0, 0.70 * size) - spread, tip[1] + std::min(0.0, 1.10 * size) - spread,
                tip[0] + std::max(0.0, 0.70 * size) + spread, tip[1] + std::max(0.0, 1.10 * size) + spread});
    }
    if (u.rippleProgress >= 0) {
        const auto centre = onSurface(u, u.ripplePosition);
        const double radius = (2 + (u.cursorSize * 1.8 - 2) * u.rippleProgress) * u.cameraScale;
        const double thickness = std::max(1.5, u.cursorSize * 0.12 * static_cast<double>(u.cameraScale));
        const double extent = std::abs(radius) + thickness + margin;
        overInterior.push_back(
            Box{centre[0] - extent, centre[1] - extent, centre[0] + extent, centre[1] + extent});
    }

    // Every rectangle must be finite to be split along; otherwise draw the frame whole.
    std::vector<const std::vector<Box>*> lists{&reach, &shadowReach, &overInterior, &overBackground};
    if (!interior.finite()) return whole;
    for (const auto* list : lists)
        for (const Box& b : *list)
            if (!b.finite()) return whole;

    // Cut lines: whole pixels, outward for what needs the full program, inward for the interior.
    std::vector<int> xs{0, width}, ys{0, height};
    auto clampX = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(width))); };
    auto clampY = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(height))); };
    auto addOutward = [&](const Box& b) {
        xs.push_back(clampX(std::floor(b.x0)));
        xs.push_back(clampX(std::ceil(b.x1)));
        ys.push_back(clampY(std::floor(b.y0)));
        ys.push_back(clampY(std::ceil(b.y1)));
    };
    const Box inner{std::ceil(interior.x0), std::ceil(interior.y0), std::floor(interior.x1),
                    std::floor(interior.y1)};
    xs.push_back(clampX(inner.x0));
    xs.push_back(clampX(inner.x1));
    ys.push_back(clampY(inner.y0));
    ys.push_back(clampY(inner.y1));
    for (const auto* list : lists)
        for (const Box& b : *list)
            addOutward(b);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    auto touchesAny = [](const std::vector<Box>& boxes, double x, double y) {
        return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
            return x >= std::floor(b.x0) && x < std::ceil(b.x1) && y >= std::floor(b.y0) &&
                   y < std::ceil(b.y1);
        });
    };
    auto classify = [&](double x, double y) {
        if (inner.contains(x, y)) return touchesAny(overInterior, x, y) ? Region::full : Region::interior;
        if (touchesAny(reach, x, y) || touchesAny(overBackground, x, y)) return Region::full;
        return touchesAny(shadowReach, x, y) ? Region::shadow : Region::background;
    };

    // Cells merged along each band, then spans that repeat in the next band merged downwards.
    std::vector<FrameRegion> regions;
    std::map<std::tuple<int, int, int>, std::size_t> open; // (x0, x1, region) -> index in regions
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
        const int y0 = ys[j], y1 = ys[j + 1];
        std::map<std::tuple<int, int, int>, std::size_t> next;
        std::size_t i = 0;
        while (i + 1 < xs.size()) {
            const Region region = classify(xs[i] + 0.5 * (xs[i + 1] - xs[i]), y0 + 0.5 * (y1 - y0));
            std::size_t k = i + 1;
            while (k + 1 < xs.size() &&
                   classify(xs[k] + 0.5 * (xs[k + 1] - xs[k]), y0 + 0.5 * (y1 - y0)) == region)
                ++k;
            const auto span = std::make_tuple(xs[i], xs[k], static_cast<int>(region));
            if (const auto found = open.find(span); found != open.end()) {
                regions[found->second].height += y1 - y0;
                next.emplace(span, found->second);
            } else {
                regions.push_back({xs[i], y0, xs[k] - xs[i], y1 - y0, region});
                next.emplace(span, regions.size() - 1);
            }
            i = k;
        }
        open = std::move(next);
    }
    return regions;
}

} // namespace ostraline
