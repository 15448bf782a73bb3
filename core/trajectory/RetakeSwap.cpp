/*
 * Works on a copy of the project, so neither the old document nor the retake is changed. The ratio
 * of the two durations moves the hand-edited beats, which then join the beats that ZoomDirector
 * makes from the retake's events. Whatever was tied to the old voice is emptied, and the counts
 * gathered on the way become the Report.
 */
#include "trajectory/RetakeSwap.hpp"

#include "model/Hashing.hpp"
#include "trajectory/ZoomDirector.hpp"

#include <algorithm>
#include <cmath>

namespace ostraline {

bool RetakeSwap::Report::needsReview() const {
    // From 10 s to 9 s the scale is 0.9, which differs from 1 by 0.1 and counts; from 10 s to 10.1
    // s it does not. Without a moved beat the answer is false at any length.
    return remappedBeats >= 1 && std::abs(timeScale() - 1) > 0.02;
}

RetakeSwap::Result RetakeSwap::apply(const Recording& retake, const OstralineDocument& to) const {
    const Project& current = to.project;
    const double previous = current.source.duration;
    const double fresh = retake.duration;
    const double scale = previous > 0 ? fresh / previous : 1;

    Project project = current;
    project.source = retake;
    // The events travel beside the project, as the second argument of the new document below. Beat
    // generation reads the untouched retake, so clearing this copy costs it nothing.
    project.source.inputEvents.clear();

    const CameraTrack::Style chosen = style ? *style : current.camera.style;
    std::vector<ZoomBeat> beats = ZoomDirector::standard(chosen).beats(retake);
    const int regenerated = static_cast<int>(beats.size());

    int remapped = 0;
    // The latest start that leaves room for the shortest beat, or 0 if the retake is shorter than
    // that.
    const double lastStart = std::max(fresh - ZoomBeat::minimumDuration, 0.0);
    for (const auto& beat : current.camera.beats) {
        if (beat.isGenerated) continue;
        ZoomBeat moved = beat;
        moved.start = std::min(std::max(beat.start * scale, 0.0), lastStart);
        // The minimum length is applied before the cut to the retake's end, so the end wins in a
        // very short retake.
        moved.end = std::min(std::max(beat.end * scale, moved.start + ZoomBeat::minimumDuration), fresh);
        beats.push_back(moved);
        ++remapped;
    }
    // Stable, so at equal starts a generated beat stays ahead of a hand-edited one.
    std::stable_sort(beats.begin(), beats.end(),
                     [](const ZoomBeat& a, const ZoomBeat& b) { return a.start < b.start; });
    project.camera = CameraTrack(std::move(beats), chosen);

    bool captionsCleared = false;
    if (project.captions) {
        captionsCleared = !project.captions->cues.empty();
        project.captions->cues.clear();
    }

    // The stored silences belong to the old voice and would cut the new speech; the manual cuts
    // stay because the user made them.
    project.trim = std::nullopt;

    return Result{OstralineDocument(std::move(project), retake.inputEvents),
                  Report{previous, fresh, regenerated, remapped, captionsCleared}};
}

} // namespace ostraline

std::size_t std::hash<ostraline::RetakeSwap::Report>::operator()(
    const ostraline::RetakeSwap::Report& report) const noexcept {
    return ostraline::hashValues(report.previousDuration, report.newDuration, report.regeneratedBeats,
                                 report.remappedBeats, report.captionsCleared);
}
