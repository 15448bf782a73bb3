/*
 * Turns logged pointer events into a path at a fixed frame rate and answers what to draw at a
 * given time. The constructor does the costly work once: it smooths and normalises the path,
 * collects the clicks and finds the idle gaps. frame then looks up the nearest point, finds a
 * running ripple and asks opacity for the fade. Events are expected in time order, since the first
 * and last pointer events set the bounds.
 */
#include "trajectory/CursorSampler.hpp"

#include "trajectory/PathSmoother.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace ostraline {

namespace {

constexpr double untilTheEnd = std::numeric_limits<double>::max();

// Pointers that drift by this many pixels or less between events count as resting.
constexpr double restingDrift = 2.0;

} // namespace

CursorSampler::CursorSampler(const std::vector<InputEvent>& telemetry, const Recording& recording,
                             const CursorStyle& style)
    : frameRate_(recording.frameRate > 1 ? recording.frameRate : 1)
    , startTime_(0)
    , style_(style) {
    std::vector<const InputEvent*> pointer;
    pointer.reserve(telemetry.size());
    for (const auto& event : telemetry)
        if (event.kind != InputEvent::Kind::keyPress) pointer.push_back(&event);
    // Key presses are left out here as in PathSmoother, so the first smoothed point belongs to
    // this time.
    if (!pointer.empty()) startTime_ = pointer.front()->time;

    const double divX = recording.size.width <= 1 ? 1 : recording.size.width;
    const double divY = recording.size.height <= 1 ? 1 : recording.size.height;

    positions_ = PathSmoother(style.smoothing).smooth(telemetry, frameRate_);
    for (auto& point : positions_)
        point = Point{point.x / divX, point.y / divY};

    for (const auto& event : telemetry) {
        if (event.kind != InputEvent::Kind::down) continue;
        clicks_.push_back(event.time);
        clickPositions_.push_back(Point{event.location.x / divX, event.location.y / divY});
    }

    if (!style.hideWhenIdle || pointer.empty()) return;
    const double hold = *style.hideWhenIdle;
    double lastMove = pointer.front()->time;
    Point previous = pointer.front()->location;
    for (const InputEvent* event : pointer) {
        // Movement is measured from the previous event, not from the last real move, so a slow
        // drift of 1 pixel per event still counts as resting.
        const double d = std::abs(event->location.x - previous.x) + std::abs(event->location.y - previous.y);
        previous = event->location;
        if (d > restingDrift) {
            // With a hold of 2, a last move at 1 and the next at 5 give a gap from 3 to 5.
            if (event->time - lastMove > hold) idleGaps_.push_back(IdleGap{lastMove + hold, event->time});
            lastMove = event->time;
        }
    }
    if (pointer.back()->time - lastMove > hold) idleGaps_.push_back(IdleGap{lastMove + hold, untilTheEnd});
}

std::optional<CursorFrame> CursorSampler::frame(double t) const {
    if (positions_.empty()) return std::nullopt;

    // Clamp in floating point first, so that no time (not even a non-finite one) overflows the index.
    const double lastIndex = static_cast<double>(positions_.size() - 1);
    // At 60 frames per second from time 2, t = 2.51 gives 30.6 and so point 31.
    double index = std::round((t - startTime_) * frameRate_);
    if (std::isnan(index) || index < 0)
        index = 0;
    else if (index > lastIndex)
        index = lastIndex;
    const Point& position = positions_[static_cast<std::size_t>(index)];

    double rippleProgress = -1;
    Point ripplePosition{0, 0};
    if (style_.clickRipple) {
        // The first match wins: with clicks at 1.0 and 1.2, the first ripple runs out at 1.45
        // before the second shows, already past its middle.
        for (std::size_t i = 0; i < clicks_.size(); ++i) {
            const double since = t - clicks_[i];
            if (since >= 0 && since <= rippleDuration) {
                rippleProgress = since / rippleDuration;
                ripplePosition = clickPositions_[i];
                break;
            }
        }
    }
    return CursorFrame{position, opacity(t), style_.scale, rippleProgress, ripplePosition};
}

double CursorSampler::opacity(double t) const {
    for (const auto& gap : idleGaps_) {
        if (!(gap.start <= t && t <= gap.end)) continue;
        // Each fade takes a quarter of a second. In a gap from 3 to 5, opacity is 0.6 at 3.1 and
        // again at 4.9; a closed gap under half a second never hides the pointer fully.
        const double a = std::min((t - gap.start) * 4, 1.0);
        if (gap.end == untilTheEnd) return 1 - a;
        const double b = std::min((gap.end - t) * 4, 1.0);
        return 1 - std::min(a, b);
    }
    return 1;
}

} // namespace ostraline
