/*
 * Converts between seconds and points on the rail and works out hits and drags from nothing but
 * the size, the duration and the arguments. Blocks, marks and the cut stretch all take their
 * position from x and so share its clamping. hit tests the same rectangles that block gives the
 * painter, which keeps the picture and the mouse in step. For a drag, dragBase picks the beat to
 * start from and dragged applies the whole travel to it.
 */
#include "editor/ZoomRailGeometry.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace ostraline {

double ZoomRailGeometry::x(double t) const {
    // Written as a negation so that a duration that is not a number also ends here. Otherwise 5 s
    // of 20 s on a 600 point rail gives 150.
    if (!(duration > 0)) return 0;
    return width * std::clamp(t / duration, 0.0, 1.0);
}

QRectF ZoomRailGeometry::line(double t) const {
    return QRectF(x(t) - lineWidth / 2, 0, lineWidth, height);
}

QRectF ZoomRailGeometry::cutStretch(double first, double second) const {
    if (!(duration > 0)) return QRectF(0, 0, 1, height);
    const double a = x(std::min(first, second));
    const double b = x(std::max(first, second));
    // Two marks at the same time still leave a stretch 1 point wide.
    return QRectF(a, 0, std::max(b - a, 1.0), height);
}

double ZoomRailGeometry::depth(double scale) {
    // A scale of 1.8 gives 0.5, 2.6 and more give 1, and 1.1 gives 0.0625, raised to 0.12. The
    // argument order matters: std::min returns its first argument when that is not a number, which
    // lets the next line catch it.
    const double f = std::min((scale - 1) / 1.6, 1.0);
    return f > 0.12 ? f : 0.12; // also for a scale that is not a number
}

QRectF ZoomRailGeometry::block(const ZoomBeat& beat) const {
    double left = 0;
    double blockWidth = minimumBlockWidth;
    if (duration > 0) {
        left = x(beat.start);
        // On 600 points for 20 s, a beat of 0.2 s would be 6 points wide and is drawn 14 wide, so
        // it can reach over the next block.
        blockWidth = std::max(x(beat.end) - left, minimumBlockWidth);
    }
    const double f = depth(beat.scale);
    // y grows downwards, so the top is what the depth leaves free: half of 62 puts it at 31.
    return QRectF(left, height * (1 - f), blockWidth, height * f);
}

QRectF ZoomRailGeometry::leadingZone(const QRectF& block) {
    return QRectF(block.left(), block.top(), edgeZoneWidth, block.height());
}

QRectF ZoomRailGeometry::trailingZone(const QRectF& block) {
    return QRectF(block.right() - edgeZoneWidth, block.top(), edgeZoneWidth, block.height());
}

std::vector<QRectF> ZoomRailGeometry::waveformBars(const std::vector<float>& levels) const {
    std::vector<QRectF> bars;
    if (levels.empty()) return bars;
    bars.reserve(levels.size());
    const double step = width / static_cast<double>(levels.size());
    // 300 levels on 600 points give bars 1.5 wide with gaps of 0.5; from one level per point
    // upwards the bars stay 0.5 wide.
    const double barWidth = std::max(step - 0.5, 0.5);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // fmax: a level that is not a number draws the thinnest bar.
        const double h = std::fmax(height * static_cast<double>(levels[i]) * 0.9, 1.0);
        bars.emplace_back(step * static_cast<double>(i), (height - h) / 2, barWidth, h);
    }
    return bars;
}

double ZoomRailGeometry::timeAt(double px) const {
    if (!(width > 0)) return 0;
    return std::min(std::max(px / width * duration, 0.0), duration);
}

std::optional<ZoomRailGeometry::Hit> ZoomRailGeometry::hit(QPointF point,
                                                           const std::vector<ZoomBeat>& beats) const {
    // QRectF::contains takes the right and bottom edges in; the rail's zones are half-open.
    auto inside = [&](const QRectF& r) {
        return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() &&
               point.y() < r.bottom();
    };
    // Runs backwards because later blocks are painted on top.
    for (std::size_t i = beats.size(); i-- > 0;) {
        const QRectF shape = block(beats[i]);
        // The trailing zone goes first as the zones of a narrow block overlap: at 14 points they
        // share 4, which move the end. A block of 18 points or less has no body left to grab.
        if (inside(trailingZone(shape))) return Hit{i, Handle::trailing};
        if (inside(leadingZone(shape))) return Hit{i, Handle::leading};
        if (inside(shape)) return Hit{i, Handle::body};
    }
    return std::nullopt;
}

std::vector<ZoomBeat> ZoomRailGeometry::displayedBeats(const CameraTrack& track,
                                                       const std::optional<Dragging>& dragging) {
    // The working copy takes the stored beat's slot and the list is not sorted again, so the
    // stacking holds while a block is dragged past another.
    std::vector<ZoomBeat> beats = track.ordered();
    if (dragging)
        for (ZoomBeat& beat : beats)
            if (beat.id == dragging->id) beat = dragging->beat;
    return beats;
}

ZoomBeat ZoomRailGeometry::dragBase(const ZoomBeat& shown, const std::optional<Dragging>& dragging,
                                    const CameraTrack& track) {
    if (dragging && dragging->id == shown.id) {
        for (const ZoomBeat& stored : track.beats)
            if (stored.id == shown.id) return stored;
    }
    return shown;
}

ZoomBeat ZoomRailGeometry::dragged(const ZoomBeat& base, Handle handle, double dx) const {
    const double dt = width > 0 ? duration * (dx / width) : 0;
    ZoomBeat moved = base;
    switch (handle) {
    // With a beat of 2 to 5 s in 20 s, a shift of −3 is cut to −2 and gives 0 to 3, and a shift of
    // 18 is cut to 15 and gives 17 to 20.
    case Handle::body: {
        // The upper limit last: a beat that ends after the duration is pulled back to end there.
        const double d = std::min(std::max(dt, -base.start), duration - base.end);
        moved.start = base.start + d;
        moved.end = base.end + d;
        break;
    }
    case Handle::leading:
        // The distance to the other edge is applied last and so wins over the limit at 0; the
        // trailing edge does the same with the duration.
        moved.start = std::min(std::max(base.start + dt, 0.0), base.end - ZoomBeat::minimumDuration);
        break;
    case Handle::trailing:
        moved.end = std::max(std::min(base.end + dt, duration), base.start + ZoomBeat::minimumDuration);
        break;
    }
    return moved;
}

namespace {

// As printf's "%.Nf" rounds (to the nearest, exact ties to even), whatever the locale.
QString fixed(double value, int decimals) {
    // Room for the largest double: 309 digits, sign, point and the decimals asked for here.
    std::array<char, 400> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(result.ptr - text.data()));
}

} // namespace

QString ZoomRailGeometry::depthLabel(double scale) {
    return fixed(scale, 1) + QStringLiteral("\u00D7");
}

QString ZoomRailGeometry::tooltip(const ZoomBeat& beat) {
    return fixed(beat.start, 2) + QStringLiteral("s \u2013 ") + fixed(beat.end, 2) + QStringLiteral("s at ") +
           depthLabel(beat.scale);
}

} // namespace ostraline
