#pragma once
// Small projects for the compositor's tests.

#include "model/Project.hpp"

#include <optional>
#include <utility>

namespace ostraline::testing {

// A project of a recording of the given size, with the canvas given and nothing else set.
inline Project makeProject(Size recording, Canvas canvas, std::vector<ZoomBeat> beats = {},
                           std::optional<CaptionTrack> captions = std::nullopt) {
    Recording source(Url::fromFilePath("/tmp/take.mov"), recording, 60, 10, {});
    return Project(Uuid(), "Untitled", std::move(source), std::move(canvas),
                   CameraTrack(std::move(beats), CameraTrack::Style::dynamic), Project::standardCursor(),
                   std::move(captions), Project::standardAudio(), std::nullopt, {});
}

// A plain canvas: solid background, no shadow, no corners, no device, no tilt, `fit`.
inline Canvas plainCanvas(double inset = 0.1) {
    Canvas canvas;
    canvas.background = Background::solid("#204060");
    canvas.inset = inset;
    canvas.cornerRadius = 0;
    canvas.shadow = Shadow{0, 0, {0, 0}};
    canvas.contentMode = ContentMode::fit;
    return canvas;
}

// A beat held at full zoom over [0, 10] with no ramps.
inline ZoomBeat heldBeat(Point center, double scale) {
    return ZoomBeat(Uuid(), 0, 10, center, scale, 0, 0, Easing::linear, false);
}

} // namespace ostraline::testing
