#include "trajectory/PathSmoother.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ostraline {

namespace {

// Semi-implicit Euler on a critically damped spring diverges once sqrt(stiffness) x step passes
// about 0.83; frames slower than this bound are split into equal sub-steps.
constexpr double stableStep = 0.8;

// Path lengths beyond this cannot be held in memory or indexed exactly; they count as no path.
constexpr double maximumSteps = 9007199254740992.0; // 2^53

} // namespace

PathSmoother::PathSmoother(double smoothing)
    : stiffness_(smoothing <= 0 ? 320 : 320 - 260 * std::min(smoothing, 1.0))
    , damping_(2 * std::sqrt(stiffness_)) {}

std::vector<Point> PathSmoother::smooth(const std::vector<InputEvent>& events, double frameRate) const {
    std::vector<InputEvent> pointer;
    pointer.reserve(events.size());
    for (const auto& event : events)
        if (event.kind != InputEvent::Kind::keyPress) pointer.push_back(event);

    if (pointer.size() >= 2 && frameRate > 0) return resample(springPass(pointer, frameRate));
    std::vector<Point> locations;
    locations.reserve(pointer.size());
    for (const auto& event : pointer)
        locations.push_back(event.location);
    return locations;
}

std::vector<Point> PathSmoother::springPass(const std::vector<InputEvent>& pointer, double frameRate) const {
    const double dt = 1 / frameRate;
    const double t0 = pointer.front().time;
    const double t1 = pointer.back().time;

    const double steps = std::round((t1 - t0) / dt);
    if (!std::isfinite(steps) || steps > maximumSteps) return {};
    // Events stored out of order (last before first) still give the one step of a single frame.
    const std::int64_t n = steps + 1 >= 1 ? static_cast<std::int64_t>(steps) + 1 : 1;

    // Only rates below about 22 frames per second (at the stiffest spring) need sub-steps; 24 fps
    // and above keep exactly one step per frame.
    const double stepSize = std::sqrt(stiffness_) * dt;
    const int subSteps = stepSize > stableStep ? static_cast<int>(std::ceil(stepSize / stableStep)) : 1;
    const double h = subSteps == 1 ? dt : dt / subSteps;

    const std::size_t last = pointer.size() - 1;
    Point position = pointer.front().location;
    Point velocity{0, 0};
    std::vector<Point> path;
    path.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const double t = t0 + dt * static_cast<double>(i);
        Point target{};
        if (t <= t0) {
            target = pointer.front().location;
        } else if (t >= t1) {
            target = pointer.back().location;
        } else {
            std::size_t lo = 0, hi = last;
            while (hi - lo > 1) {
                const std::size_t mid = (lo + hi) / 2;
                if (pointer[mid].time <= t)
                    lo = mid;
                else
                    hi = mid;
            }
            const double span = pointer[hi].time - pointer[lo].time;
            if (span > 0) {
                const double f = (t - pointer[lo].time) / span;
                const Point& a = pointer[lo].location;
                const Point& b = pointer[hi].location;
                target = Point{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
            } else {
                target = pointer[hi].location;
            }
        }
        for (int s = 0; s < subSteps; ++s) {
            const double ax = (target.x - position.x) * stiffness_ - velocity.x * damping_;
            const double ay = (target.y - position.y) * stiffness_ - velocity.y * damping_;
            velocity.x += ax * h;
            velocity.y += ay * h;
            position.x += velocity.x * h;
            position.y += velocity.y * h;
        }
        path.push_back(position);
    }
    return path;
}

std::vector<Point> PathSmoother::resample(const std::vector<Point>& points) {
    const std::size_t n = points.size();
    if (n < 4) return points;
    std::vector<Point> out(points);
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const Point& p0 = points[k - 1];
        const Point& p1 = points[k];
        const Point& p2 = points[k + 1];
        const Point& p3 = k + 2 < n ? points[k + 2] : points[n - 1];
        out[k] = Point{(-p0.x + 9 * p1.x + 9 * p2.x - p3.x) / 16, (-p0.y + 9 * p1.y + 9 * p2.y - p3.y) / 16};
    }
    return out;
}

} // namespace ostraline
