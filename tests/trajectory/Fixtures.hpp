/*
 * Builds single input events and whole recordings from a few numbers, so a test spells out only
 * the values it checks.
 */
#pragma once
// Small builders for telemetry and recordings shared by the trajectory tests.

#include "model/InputEvent.hpp"
#include "model/Recording.hpp"
#include "model/Url.hpp"

#include <vector>

namespace ostraline::fixtures {

inline InputEvent event(double time, InputEvent::Kind kind, double x = 0, double y = 0) {
    return InputEvent{time, kind, Point{x, y}};
}
// The default point is the middle of the default 1920 x 1080 recording.
inline InputEvent click(double time, double x = 960, double y = 540) {
    return event(time, InputEvent::Kind::down, x, y);
}
inline InputEvent move(double time, double x, double y = 0) {
    return event(time, InputEvent::Kind::move, x, y);
}

// Takes duration before frameRate, while Recording takes them the other way round; both are
// doubles, so a mix-up still compiles.
inline Recording recording(std::vector<InputEvent> events, Size size = {1920, 1080}, double duration = 60,
                           double frameRate = 60) {
    return Recording(Url::fromFilePath("/tmp/take.mov"), size, frameRate, duration, std::move(events));
}

} // namespace ostraline::fixtures
