#pragma once
// The pointer the system draws over the recording: a smoothed path with one point per frame,
// the clicks for the click ripple and the idle stretches for the fade, all fixed when built from
// output-time telemetry. frame() then answers the pointer to draw at any output time. Immutable
// once built, so any number of threads may read one.

#include "model/CursorStyle.hpp"
#include "model/Geometry.hpp"
#include "model/InputEvent.hpp"
#include "model/Recording.hpp"

#include <optional>
#include <vector>

namespace ostraline {

class CursorSampler {
public:
    // A stretch of seconds in which the pointer counts as idle.
    struct IdleGap {
        double start;
        double end;
        friend bool operator==(const IdleGap&, const IdleGap&) = default;
    };

    // Seconds a click ripple runs.
    static constexpr double rippleDuration = 0.45;

    // Only the recording's frameRate and size are read.
    CursorSampler(const std::vector<InputEvent>& telemetry, const Recording& recording,
                  const CursorStyle& style);

    bool isEmpty() const { return positions_.empty(); }

    // The pointer to draw at t seconds; none when the path is empty.
    std::optional<CursorFrame> frame(double t) const;

    // Normalised to the recording; point i belongs to startTime() + i / frameRate().
    const std::vector<Point>& positions() const { return positions_; }
    double frameRate() const { return frameRate_; }
    double startTime() const { return startTime_; }
    const std::vector<double>& clicks() const { return clicks_; }
    const std::vector<Point>& clickPositions() const { return clickPositions_; }
    const CursorStyle& style() const { return style_; }
    // An end of the greatest finite double marks a gap that lasts to the end of the recording.
    const std::vector<IdleGap>& idleGaps() const { return idleGaps_; }

private:
    double opacity(double t) const;

    std::vector<Point> positions_;
    double frameRate_;
    double startTime_;
    std::vector<double> clicks_;
    std::vector<Point> clickPositions_;
    CursorStyle style_;
    std::vector<IdleGap> idleGaps_;
};

} // namespace ostraline
