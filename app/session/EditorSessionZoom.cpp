// Zoom beat operations: the director run again over the telemetry, and beats removed or added by hand.

#include "session/EditorSession.hpp"
#include "trajectory/ZoomDirector.hpp"

#include <cmath>

namespace ostraline {

namespace {

// A beat added by hand: how far it zooms, how long it runs, and how soon it may end at the latest
// when the recording ends first.
constexpr double addedScale = 1.6;
constexpr double addedRamp = 0.35;
constexpr double addedLength = 2.5;
constexpr double addedShortest = 1.0;

} // namespace

void EditorSession::setZoomStyle(CameraTrack::Style style) {
    restyleZoom(style);
}

void EditorSession::regenerateZoom() {
    if (!document_) return;
    restyleZoom(document_->project.camera.style);
}

void EditorSession::restyleZoom(CameraTrack::Style style) {
    if (!document_) return;
    // The director reads the telemetry (source time) as the recording's own events, so the beats
    // come out in source time like the rest of the project.
    Recording input = document_->project.source;
    input.inputEvents = document_->telemetry();
    CameraTrack camera = ZoomDirector::standard(style).regenerate(document_->project.camera, input);
    camera.style = style;
    editProject([&](Project& project) { project.camera = std::move(camera); });
}

void EditorSession::deleteBeat(const Uuid& id) {
    if (document_) editProject([&](Project& project) { project.camera.remove(id); });
    if (selectedBeat_ == id) setSelectedBeat(std::nullopt);
}

void EditorSession::addBeat(double time) {
    if (!document_) return;
    const Project& project = document_->project;
    const double s = project.effectiveTrim().sourceTimeForOutput(time);
    const double duration = project.source.duration;

    // The pointer path is on the output time line, as `time` is.
    Point center{0.5, 0.5};
    if (cursorSampler_)
        if (const auto frame = cursorSampler_->frame(time)) center = frame->position;

    const double start = (std::isnan(s) || s < 0) ? 0.0 : s;
    const double byTheEnd = duration <= s + addedShortest ? s + addedShortest : duration;
    const double candidate = byTheEnd < s + addedLength ? byTheEnd : s + addedLength;
    const double end =
        start + ZoomBeat::minimumDuration <= candidate ? candidate : start + ZoomBeat::minimumDuration;

    const ZoomBeat beat(Uuid(), start, end, center, addedScale, addedRamp, addedRamp, Easing::easeInOut,
                        false);
    editProject([&](Project& project) { project.camera.beats.push_back(beat); });
    setSelectedBeat(beat.id);
}

} // namespace ostraline
