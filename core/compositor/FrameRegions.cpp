#include "compositor/FrameRegions.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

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
    const std::vector<FrameRegion> whole{{0, 0, width, height, Region::full, false}};
    if (width <= 0 || height <= 0) return {};
    const bool hasDevice = u.deviceMode > 0.5f;
    if (u.tiltEnabled > 0.5f || !(u.surfaceSize[0] >= 2) || !(u.surfaceSize[1] >= 2) ||
        (hasDevice && (!(u.bodySize[0] >= 0) || !(u.bodySize[1] >= 0) || !(u.screenSize[0] >= 0) ||
                       !(u.screenSize[1] >= 0))))
        return whole;

    const Box surface = boxOf(u.surfaceOrigin[0], u.surfaceOrigin[1], u.surfaceSize[0], u.surfaceSize[1]);
    const double margin = 2; // beyond the one pixel of every soft edge, and float rounding

    // Deep inside the surface the recording covers fully (box distance -1 or less): a cross of two
    // rectangles, each inset by the corner radius along one axis only.
    const double radius = std::max<double>(u.cornerRadius, 0);
    const Box across{surface.x0 + margin, surface.y0 + radius + margin, surface.x1 - margin,
                     surface.y1 - radius - margin};
    const Box upright{surface.x0 + radius + margin, surface.y0 + margin, surface.x1 - radius - margin,
                      surface.y1 - margin};

    // Everything but the background, the shadow and the caption lies in here.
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
        const double centreX = u.bodyOrigin[0] + u.bodySize[0] * 0.5;
        const double baseHeight = u.bodySize[1] * 0.10;
        if (u.deviceMode > 3.5f) // a display's neck and foot
            reach.push_back(Box{centreX - u.bodySize[0] * 0.17, body.y1, centreX + u.bodySize[0] * 0.17,
                                body.y1 + baseHeight * 1.15}
                                .grown(margin));
        else if (u.deviceMode > 2.5f) // a laptop's slab
            reach.push_back(Box{centreX - u.bodySize[0] * 0.51, body.y1, centreX + u.bodySize[0] * 0.51,
                                body.y1 + baseHeight * 0.56}
                                .grown(margin));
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

    // Inside an opaque device body, away from its edge, its screen and the housing, only the body
    // (and the caption) shows: again a cross of two rectangles.
    std::vector<Box> bodyInner;
    std::vector<Box> overBody;
    if (hasDevice && u.bodyColor[3] == 1.0f) {
        const Box body = boxOf(u.bodyOrigin[0], u.bodyOrigin[1], u.bodySize[0], u.bodySize[1]);
        const double r = std::max<double>(u.bodyRadius, 0);
        bodyInner.push_back(
            Box{body.x0 + margin, body.y0 + r + margin, body.x1 - margin, body.y1 - r - margin});
        bodyInner.push_back(
            Box{body.x0 + r + margin, body.y0 + margin, body.x1 - r - margin, body.y1 - margin});
        overBody.push_back(
            boxOf(u.screenOrigin[0], u.screenOrigin[1], u.screenSize[0], u.screenSize[1]).grown(margin));
        overBody.push_back(surface.grown(margin));
        if (hasNotch) overBody.push_back(notch);
    }

    // Inside the screen well, away from its edge, the recording and the housing, only the well's black
    // (and the caption) shows.
    std::vector<Box> wellInner;
    std::vector<Box> overWell{surface.grown(margin)};
    if (hasDevice) {
        const Box screen = boxOf(u.screenOrigin[0], u.screenOrigin[1], u.screenSize[0], u.screenSize[1]);
        const double r = std::max<double>(u.screenRadius, 0);
        wellInner.push_back(
            Box{screen.x0 + margin, screen.y0 + r + margin, screen.x1 - margin, screen.y1 - r - margin});
        wellInner.push_back(
            Box{screen.x0 + r + margin, screen.y0 + margin, screen.x1 - r - margin, screen.y1 - margin});
        if (hasNotch) overWell.push_back(notch);
    }

    // Small layers the interior variant leaves out.
    std::vector<Box> overInterior;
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
        const double ring = (2 + (u.cursorSize * 1.8 - 2) * u.rippleProgress) * u.cameraScale;
        const double thickness = std::max(1.5, u.cursorSize * 0.12 * static_cast<double>(u.cameraScale));
        const double extent = std::abs(ring) + thickness + margin;
        overInterior.push_back(
            Box{centre[0] - extent, centre[1] - extent, centre[0] + extent, centre[1] + extent});
    }

    // The caption lies over everything; the reduced variants can draw it too.
    std::vector<Box> captions;
    if (u.captionSize[0] > 0.5f && u.captionSize[1] > 0.5f)
        captions.push_back(
            boxOf(u.captionOrigin[0], u.captionOrigin[1], u.captionSize[0], u.captionSize[1]).grown(margin));

    // Every rectangle must be finite to be split along; otherwise draw the frame whole.
    const std::vector<const std::vector<Box>*> lists{&reach,    &shadowReach, &overInterior,
                                                     &captions, &overBody,    &overWell};
    if (!across.finite() || !upright.finite()) return whole;
    for (const auto* list : {&bodyInner, &wellInner})
        for (const Box& b : *list)
            if (!b.finite()) return whole;
    for (const auto* list : lists)
        for (const Box& b : *list)
            if (!b.finite()) return whole;

    // Cut lines: whole pixels, outward for what needs more than a reduced variant, inward for the interior.
    std::vector<int> xs{0, width}, ys{0, height};
    auto clampX = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(width))); };
    auto clampY = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(height))); };
    auto inward = [&](const Box& b) {
        const Box cut{std::ceil(b.x0), std::ceil(b.y0), std::floor(b.x1), std::floor(b.y1)};
        xs.push_back(clampX(cut.x0));
        xs.push_back(clampX(cut.x1));
        ys.push_back(clampY(cut.y0));
        ys.push_back(clampY(cut.y1));
        return cut;
    };
    std::vector<Box> inner{inward(across), inward(upright)};
    std::vector<Box> bodyCuts, wellCuts;
    for (const Box& b : bodyInner)
        bodyCuts.push_back(inward(b));
    for (const Box& b : wellInner)
        wellCuts.push_back(inward(b));
    for (const auto* list : lists)
        for (const Box& b : *list) {
            xs.push_back(clampX(std::floor(b.x0)));
            xs.push_back(clampX(std::ceil(b.x1)));
            ys.push_back(clampY(std::floor(b.y0)));
            ys.push_back(clampY(std::ceil(b.y1)));
        }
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
    // A cell's kind: its region, and for a reduced region whether the caption lies over it.
    using Kind = std::pair<Region, bool>;
    auto classify = [&](double x, double y) -> Kind {
        const bool caption = touchesAny(captions, x, y);
        if (std::any_of(inner.begin(), inner.end(), [&](const Box& b) { return b.contains(x, y); }))
            return touchesAny(overInterior, x, y) ? Kind{Region::full, false}
                                                  : Kind{Region::interior, caption};
        if (std::any_of(wellCuts.begin(), wellCuts.end(), [&](const Box& b) { return b.contains(x, y); }) &&
            !touchesAny(overWell, x, y))
            return {Region::well, caption};
        if (std::any_of(bodyCuts.begin(), bodyCuts.end(), [&](const Box& b) { return b.contains(x, y); }) &&
            !touchesAny(overBody, x, y))
            return {Region::body, caption};
        if (touchesAny(reach, x, y)) return {Region::full, false};
        return {touchesAny(shadowReach, x, y) ? Region::shadow : Region::background, caption};
    };

    // Cells merged along each band, then spans that repeat in the next band merged downwards.
    using Span = std::tuple<int, int, int, bool>;
    std::vector<FrameRegion> regions;
    std::map<Span, std::size_t> open; // (x0, x1, region, caption) -> index in regions
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
        const int y0 = ys[j], y1 = ys[j + 1];
        const double cy = y0 + 0.5 * (y1 - y0);
        std::map<Span, std::size_t> next;
        std::size_t i = 0;
        while (i + 1 < xs.size()) {
            const Kind kind = classify(xs[i] + 0.5 * (xs[i + 1] - xs[i]), cy);
            std::size_t k = i + 1;
            while (k + 1 < xs.size() && classify(xs[k] + 0.5 * (xs[k + 1] - xs[k]), cy) == kind)
                ++k;
            const Span span{xs[i], xs[k], static_cast<int>(kind.first), kind.second};
            if (const auto found = open.find(span); found != open.end()) {
                regions[found->second].height += y1 - y0;
                next.emplace(span, found->second);
            } else {
                regions.push_back({xs[i], y0, xs[k] - xs[i], y1 - y0, kind.first, kind.second});
                next.emplace(span, regions.size() - 1);
            }
            i = k;
        }
        open = std::move(next);
    }
    return regions;
}

} // namespace ostraline
