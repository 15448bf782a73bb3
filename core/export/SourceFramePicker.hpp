#pragma once
// Which recorded frame each output frame shows. Output frame k lies at k ÷ frameRate seconds of
// output time; it shows the kept source frame that is on screen at the matching source time, so the
// movie has the preset's frame rate whatever the recording's cadence, and no frame from a removed
// stretch ever appears. Pure; used by the exporter's decoding thread.

#include "model/TimeMap.hpp"

#include <cstdint>
#include <optional>

namespace ostraline {

class SourceFramePicker {
public:
    SourceFramePicker(TimeMap trim, double frameRate);

    // Whether a decoded frame at `sourceTime` may be shown at all (not in a removed stretch).
    bool keeps(double sourceTime) const;

    // The output time of frame `index`, in seconds.
    double outputTime(std::int64_t index) const;

    // Where frame `index` looks in source time: the source time of its output time, moved past a
    // removal it falls on, and the start of the kept stretch that holds it.
    struct Target {
        double sourceTime = 0;
        double keptStart = 0;
    };
    Target target(std::int64_t index) const;

    // Decoded (kept) frames arrive in order: `current` is the frame chosen last, `next` the one after
    // it (their source times; none before the first / at the end). True when frame `index` needs the
    // next frame: then make it current, read another, and ask again; false when `current` is the one
    // to show.
    bool shouldAdvance(std::int64_t index, std::optional<double> current, std::optional<double> next) const;

private:
    TimeMap trim_;
    double frameRate_;
};

} // namespace ostraline
