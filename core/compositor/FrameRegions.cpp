#include "compositor/FrameRegions.hpp"

#include "compositor/CompositorGeometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace ostraline {
namespace {

using Region = CompositorShader::Region;
using G = CompositorGeometry;

// Beyond the one pixel of every soft edge, and float rounding.
constexpr double margin = 2;

// A rectangle in pixels, [x0, x1) × [y0, y1).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool finite() const {
        return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    }
    Box grown(double by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    // The whole pixels that hold all of the box, and those that lie inside it.
    Box outward() const { return {std::floor(x0), std::floor(y0), std::ceil(x1), std::ceil(y1)}; }
    Box inward() const { return {std::ceil(x0), std::ceil(y0), std::floor(x1), std::floor(y1)}; }
};

Box boxOf(std::array<float, 2> origin, std::array<float, 2> size) {
    return {origin[0], origin[1], static_cast<double>(origin[0]) + size[0],
            static_cast<double>(origin[1]) + size[1]};
}

using Boxes = std::vector<Box>;

bool containsAny(const Boxes& boxes, double x, double y) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.contains(x, y); });
}

// The same arithmetic as the shader's: a source-space position on the surface.
std::array<double, 2> onSurface(const FrameUniforms& u, std::array<float, 2> position) {
    const auto floor = static_cast<float>(G::divisorFloor.value);
    std::array<double, 2> pixel{};
    for (std::size_t i = 0; i < 2; ++i) {
        const float crop = std::abs(u.sourceCrop[i]) < floor ? floor : u.sourceCrop[i];
        const float local = (position[i] - u.cameraCenter[i]) * u.cameraScale / crop + 0.5f;
        pixel[i] = u.surfaceOrigin[i] + local * u.surfaceSize[i];
    }
    return pixel;
}

// A tilted frame, or one whose geometry the split cannot trust, is drawn by the full program.
bool drawnWhole(const FrameUniforms& u) {
    const bool hasDevice = u.deviceMode > 0.5f;
    return u.tiltEnabled > 0.5f || !(u.surfaceSize[0] >= 2) || !(u.surfaceSize[1] >= 2) ||
           (hasDevice && (!(u.bodySize[0] >= 0) || !(u.bodySize[1] >= 0) || !(u.screenSize[0] >= 0) ||
                          !(u.screenSize[1] >= 0)));
}

// Away from the edge of a rounded rectangle, inside it: a cross of two rectangles, each inset by the
// corner radius along one axis only.
Boxes innerCross(const Box& b, double radius) {
    const double r = std::max(radius, 0.0);
    return {Box{b.x0 + margin, b.y0 + r + margin, b.x1 - margin, b.y1 - r - margin},
            Box{b.x0 + r + margin, b.y0 + margin, b.x1 - r - margin, b.y1 - margin}};
}

// What one frame shows where, as the rectangles the split cuts along.
struct Layers {
    Boxes interior;     // deep inside the surface (box distance -1 or less): the recording covers fully
    Boxes reach;        // everything but the background, the shadow and the caption lies in here
    Boxes shadowReach;  // the shadow's
    Boxes bodyInner;    // inside an opaque device body, away from its edge
    Boxes overBody;     // what lies over the body there
    Boxes wellInner;    // inside the screen well, away from its edge
    Boxes overWell;     // what lies over the well there
    Boxes overInterior; // the small layers the interior variant leaves out
    Boxes captions;     // over everything; the reduced variants draw it too

    // The rectangles of what needs more than a reduced variant, and of what a reduced variant may draw.
    template <typename Self> static auto outward(Self& self) {
        return std::array{&self.reach,    &self.shadowReach, &self.overInterior,
                          &self.captions, &self.overBody,    &self.overWell};
    }
    template <typename Self> static auto inward(Self& self) {
        return std::array{&self.interior, &self.bodyInner, &self.wellInner};
    }

    // Every rectangle must be finite to be split along.
    bool finite() const {
        const auto allFinite = [](const Boxes* boxes) {
            return std::all_of(boxes->begin(), boxes->end(), [](const Box& b) { return b.finite(); });
        };
        const auto out = outward(*this);
        const auto in = inward(*this);
        return std::all_of(out.begin(), out.end(), allFinite) && std::all_of(in.begin(), in.end(), allFinite);
    }

    // To whole pixels: outward for what needs more than a reduced variant, inward for what a reduced
    // variant may draw.
    void snapToPixels() {
        for (Boxes* boxes : outward(*this))
            for (Box& b : *boxes)
                b = b.outward();
        for (Boxes* boxes : inward(*this))
            for (Box& b : *boxes)
                b = b.inward();
    }
};

// The camera housing straddling the screen's top edge, widened by the margin.
std::optional<Box> housingOf(const FrameUniforms& u) {
    if (!(u.deviceMode > 0.5f && u.notchWidth > 0)) return std::nullopt;
    const double notchHeight = static_cast<double>(u.bodySize[0]) * G::notchHeight;
    return Box{u.screenOrigin[0] + u.screenSize[0] * 0.5 - u.notchWidth * 0.5 - margin,
               u.screenOrigin[1] - notchHeight * 0.5 - margin,
               u.screenOrigin[0] + u.screenSize[0] * 0.5 + u.notchWidth * 0.5 + margin,
               u.screenOrigin[1] + notchHeight * 0.5 + margin};
}

// The base below a laptop's or a display's body, widened by the margin: the box that holds the
// slab, or the neck and the foot.
std::optional<Box> baseOf(const FrameUniforms& u, const Box& body) {
    const double centreX = u.bodyOrigin[0] + u.bodySize[0] * 0.5;
    const double baseHeight = u.bodySize[1] * G::baseHeight;
    double halfWidth = 0, depth = 0;
    if (u.deviceMode > 3.5f) { // a display's neck and foot
        halfWidth = std::max<double>(G::displayNeckWidth, G::displayFootWidth) * 0.5;
        depth =
            std::max<double>(2 * G::displayNeckHalfHeight, G::displayFootCentre + G::displayFootHalfHeight);
    } else if (u.deviceMode > 2.5f) { // a laptop's slab
        halfWidth = G::laptopSlabWidth * 0.5;
        depth = 2 * G::laptopSlabHalfHeight;
    } else {
        return std::nullopt;
    }
    return Box{centreX - u.bodySize[0] * halfWidth, body.y1, centreX + u.bodySize[0] * halfWidth,
               body.y1 + baseHeight * depth}
        .grown(margin);
}

// The pointer's arrow and the click ripple, widened by their outlines, soft edges and the margin.
Boxes pointerLayersOf(const FrameUniforms& u) {
    Boxes boxes;
    const double size = static_cast<double>(u.cursorSize) * u.cameraScale;
    if (u.cursorOpacity > 0.001f) {
        const auto tip = onSurface(u, u.cursorPosition);
        const double spread = std::abs(size) * G::pointerOutline + G::pointerReach + margin;
        const double width = G::pointerWidth * size, height = G::pointerHeight * size;
        boxes.push_back(Box{tip[0] + std::min(0.0, width) - spread, tip[1] + std::min(0.0, height) - spread,
                            tip[0] + std::max(0.0, width) + spread, tip[1] + std::max(0.0, height) + spread});
    }
    if (u.rippleProgress >= 0) {
        const auto centre = onSurface(u, u.ripplePosition);
        const double ring = (G::rippleStartRadius +
                             (u.cursorSize * G::rippleEndRadius - G::rippleStartRadius) * u.rippleProgress) *
                            u.cameraScale;
        const double thickness =
            std::max<double>(G::rippleMinimumThickness,
                             u.cursorSize * G::rippleThickness * static_cast<double>(u.cameraScale));
        const double extent = std::abs(ring) + thickness + margin;
        boxes.push_back(Box{centre[0] - extent, centre[1] - extent, centre[0] + extent, centre[1] + extent});
    }
    return boxes;
}

Layers layersOf(const FrameUniforms& u) {
    const bool hasDevice = u.deviceMode > 0.5f;
    const Box surface = boxOf(u.surfaceOrigin, u.surfaceSize);
    const Box body = boxOf(u.bodyOrigin, u.bodySize);
    const Box screen = boxOf(u.screenOrigin, u.screenSize);
    const std::optional<Box> housing = housingOf(u);

    Layers layers;
    layers.interior = innerCross(surface, u.cornerRadius);
    layers.reach = {surface.grown(margin)};
    if (hasDevice) {
        layers.reach.push_back(body.grown(margin));
        layers.reach.push_back(screen.grown(margin));
        if (const auto base = baseOf(u, body)) layers.reach.push_back(*base);
        if (housing) layers.reach.push_back(*housing);
    }
    if (u.shadowRadius > 0) {
        const Box object = hasDevice ? body : surface;
        layers.shadowReach = {Box{object.x0 + u.shadowOffset[0], object.y0 + u.shadowOffset[1],
                                  object.x1 + u.shadowOffset[0], object.y1 + u.shadowOffset[1]}
                                  .grown(u.shadowRadius + margin)};
    }
    if (hasDevice && u.bodyColor[3] == 1.0f) {
        layers.bodyInner = innerCross(body, u.bodyRadius);
        layers.overBody = {screen.grown(margin), surface.grown(margin)};
        if (housing) layers.overBody.push_back(*housing);
    }
    layers.overWell = {surface.grown(margin)};
    if (hasDevice) {
        layers.wellInner = innerCross(screen, u.screenRadius);
        if (housing) layers.overWell.push_back(*housing);
    }
    if (housing) layers.overInterior.push_back(*housing);
    for (const Box& b : pointerLayersOf(u))
        layers.overInterior.push_back(b);
    if (u.captionSize[0] > 0.5f && u.captionSize[1] > 0.5f)
        layers.captions = {boxOf(u.captionOrigin, u.captionSize).grown(margin)};
    return layers;
}

// The cut lines of the picture: the edges of every snapped rectangle, within the picture, in order.
struct Cuts {
    std::vector<int> xs, ys;
};

Cuts cutsOf(const Layers& layers, int width, int height) {
    Cuts cuts{{0, width}, {0, height}};
    const auto addLines = [&](const Boxes* boxes) {
        for (const Box& b : *boxes) {
            cuts.xs.push_back(static_cast<int>(std::clamp(b.x0, 0.0, static_cast<double>(width))));
            cuts.xs.push_back(static_cast<int>(std::clamp(b.x1, 0.0, static_cast<double>(width))));
            cuts.ys.push_back(static_cast<int>(std::clamp(b.y0, 0.0, static_cast<double>(height))));
            cuts.ys.push_back(static_cast<int>(std::clamp(b.y1, 0.0, static_cast<double>(height))));
        }
    };
    for (const Boxes* boxes : Layers::inward(layers))
        addLines(boxes);
    for (const Boxes* boxes : Layers::outward(layers))
        addLines(boxes);
    for (std::vector<int>* lines : {&cuts.xs, &cuts.ys}) {
        std::sort(lines->begin(), lines->end());
        lines->erase(std::unique(lines->begin(), lines->end()), lines->end());
    }
    return cuts;
}

// A cell's kind: its region, and for a reduced region whether the caption lies over it.
using Kind = std::pair<Region, bool>;

// The kind of the cell whose centre is (x, y), from the snapped layers.
Kind kindAt(const Layers& layers, double x, double y) {
    const bool caption = containsAny(layers.captions, x, y);
    if (containsAny(layers.interior, x, y))
        return containsAny(layers.overInterior, x, y) ? Kind{Region::full, false}
                                                      : Kind{Region::interior, caption};
    if (containsAny(layers.wellInner, x, y) && !containsAny(layers.overWell, x, y))
        return {Region::well, caption};
    if (containsAny(layers.bodyInner, x, y) && !containsAny(layers.overBody, x, y))
        return {Region::body, caption};
    if (containsAny(layers.reach, x, y)) return {Region::full, false};
    return {containsAny(layers.shadowReach, x, y) ? Region::shadow : Region::background, caption};
}

// Cells merged along each band, then spans that repeat in the next band merged downwards.
std::vector<FrameRegion> mergedCells(const Layers& layers, const Cuts& cuts) {
    const std::vector<int>& xs = cuts.xs;
    const std::vector<int>& ys = cuts.ys;
    using Span = std::tuple<int, int, int, bool>;
    std::vector<FrameRegion> regions;
    std::map<Span, std::size_t> open; // (x0, x1, region, caption) -> index in regions
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
        const int y0 = ys[j], y1 = ys[j + 1];
        const double cy = y0 + 0.5 * (y1 - y0);
        const auto kindOfColumn = [&](std::size_t i) {
            return kindAt(layers, xs[i] + 0.5 * (xs[i + 1] - xs[i]), cy);
        };
        std::map<Span, std::size_t> next;
        std::size_t i = 0;
        while (i + 1 < xs.size()) {
            const Kind kind = kindOfColumn(i);
            std::size_t k = i + 1;
            while (k + 1 < xs.size() && kindOfColumn(k) == kind)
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

} // namespace

std::vector<FrameRegion> frameRegions(const FrameUniforms& u, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const std::vector<FrameRegion> whole{{0, 0, width, height, Region::full, false}};
    if (drawnWhole(u)) return whole;
    Layers layers = layersOf(u);
    if (!layers.finite()) return whole;
    layers.snapToPixels();
    const Cuts cuts = cutsOf(layers, width, height);
    return mergedCells(layers, cuts);
}

} // namespace ostraline
