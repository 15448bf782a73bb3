#pragma once
// One captured recording: the movie file, its frame size and rate, its length in seconds, the
// input telemetry logged while it was captured, and which audio tracks it holds (system audio is
// the first track, the microphone the second).

#include "model/Geometry.hpp"
#include "model/InputEvent.hpp"
#include "model/Json.hpp"
#include "model/Url.hpp"

#include <vector>

namespace ostraline {

struct Recording {
    Url mediaURL;
    Size size;
    double frameRate = 0;
    double duration = 0;
    std::vector<InputEvent> inputEvents;
    bool capturedMicrophone = false;
    bool capturedSystemAudio = false;

    Recording() = default;
    // Both captured flags start false; the capturer sets them from its configuration.
    Recording(Url mediaURL, Size size, double frameRate, double duration,
              std::vector<InputEvent> inputEvents);

    // "inputEvents" missing or null reads as none, "capturedMicrophone" as false and
    // "capturedSystemAudio" as true.
    static Recording decode(const JsonReader& reader);
    Json encode() const;
};

} // namespace ostraline
