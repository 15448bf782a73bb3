#include "export/SourceFramePicker.hpp"

namespace ostraline {

namespace {
// Frame times and output times come from different time bases; a frame this close counts as on time.
constexpr double tolerance = 1e-6;
} // namespace

SourceFramePicker::SourceFramePicker(TimeMap trim, double frameRate)
    : trim_(std::move(trim))
    , frameRate_(frameRate) {}

bool SourceFramePicker::keeps(double sourceTime) const {
    return !trim_.isRemoved(sourceTime);
}

double SourceFramePicker::outputTime(std::int64_t index) const {
    return static_cast<double>(index) / frameRate_;
}

SourceFramePicker::Target SourceFramePicker::target(std::int64_t index) const {
    Target target;
    target.sourceTime = trim_.sourceTimeForOutput(outputTime(index));
    for (const TimeRange& removal : trim_.removals()) {
        // A time on a cut point maps to where the removal begins; what follows the cut is shown there.
        if (removal.contains(target.sourceTime)) target.sourceTime = removal.upperBound;
        if (removal.upperBound <= target.sourceTime) target.keptStart = removal.upperBound;
    }
    return target;
}

bool SourceFramePicker::shouldAdvance(std::int64_t index, std::optional<double> current,
                                      std::optional<double> next) const {
    if (!next) return false;
    const Target wanted = target(index);
    if (*next <= wanted.sourceTime + tolerance) return true;
    // The frame on screen belongs to a stretch before a cut: show the first frame after the cut.
    return !current || *current < wanted.keptStart - tolerance;
}

} // namespace ostraline
