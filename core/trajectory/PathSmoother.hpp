#pragma once
// Smooths a logged pointer path with a critically damped spring of unit mass and resamples it to
// one point per video frame, in recording pixels. An immutable value; any thread.

#include "model/Geometry.hpp"
#include "model/InputEvent.hpp"

#include <vector>

namespace ostraline {

class PathSmoother {
public:
    // From the cursor style's smoothing: 0 or less is the stiffest spring, 1 and above the softest.
    explicit PathSmoother(double smoothing);

    double stiffness() const { return stiffness_; }
    double damping() const { return damping_; }

    // The smoothed path of the pointer events (key presses are dropped), one point per frame at
    // frameRate frames per second from the first event's time to the last's.
    std::vector<Point> smooth(const std::vector<InputEvent>& events, double frameRate) const;

private:
    std::vector<Point> springPass(const std::vector<InputEvent>& pointer, double frameRate) const;
    static std::vector<Point> resample(const std::vector<Point>& points);

    double stiffness_;
    double damping_;
};

} // namespace ostraline
