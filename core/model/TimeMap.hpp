#pragma once
// The removed stretches of one recording's source time line, and the mapping between source
// time and output time (what remains, played back to back). An immutable value: the constructor
// normalises the removals (clamped to [0, sourceDuration], sorted, merged where they overlap or
// touch) and nothing changes afterwards, so copies can be used on any thread.

#include "model/CameraTrack.hpp"
#include "model/CaptionTrack.hpp"
#include "model/InputEvent.hpp"
#include "model/Json.hpp"
#include "model/TimeRange.hpp"
#include "model/ZoomBeat.hpp"

#include <optional>
#include <vector>

namespace ostraline {

class TimeMap {
public:
    // Normalises any list of ranges: a negative duration becomes 0; ranges are clamped into
    // [0, sourceDuration], empty ones dropped, the rest sorted (stably) and merged.
    TimeMap(std::vector<TimeRange> removals, double sourceDuration);
    // No removals over the given duration (clamped at 0).
    static TimeMap identity(double sourceDuration);

    const std::vector<TimeRange>& removals() const { return removals_; }
    double sourceDuration() const { return sourceDuration_; }

    bool isIdentity() const { return removals_.empty(); }
    double removedDuration() const;
    // sourceDuration - removedDuration, never below 0.
    double outputDuration() const;
    // The stretches of [0, sourceDuration) that are not removed, in order.
    std::vector<TimeRange> keptRanges() const;
    // Whether some removal holds t (lower <= t < upper).
    bool isRemoved(double t) const;

    // Source to output time; a time inside a removal (or at its end) maps to the instant the
    // removal was cut out. Continuous and never decreasing.
    double outputTimeForSource(double t) const;
    // Output to source time; an output time exactly on a cut point maps to where the removal
    // begins.
    double sourceTimeForOutput(double t) const;

    // Carrying values into output time. A beat shorter than ZoomBeat::minimumDuration in output
    // time is dropped; a word whose midpoint is removed is dropped, and a cue without words;
    // removed input events are dropped.
    std::optional<ZoomBeat> apply(const ZoomBeat& beat) const;
    CameraTrack apply(const CameraTrack& track) const;
    std::optional<CaptionTrack::Cue> apply(const CaptionTrack::Cue& cue) const;
    CaptionTrack apply(const CaptionTrack& track) const;
    std::vector<InputEvent> apply(const std::vector<InputEvent>& events) const;

    friend bool operator==(const TimeMap&, const TimeMap&) = default;

    // {"removals": [{"start", "end"}...], "sourceDuration"}; read through the normalising
    // constructor.
    static TimeMap decode(const JsonReader& reader);
    Json encode() const;

private:
    std::vector<TimeRange> removals_;
    double sourceDuration_ = 0;
};

} // namespace ostraline
