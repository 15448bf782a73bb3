#pragma once
// Checks of a finished movie against the project it was exported from (as saved, in source time),
// made from outside the engine (ffprobe, the ffmpeg tool's frames): its format and length after the
// removed stretches, a generated zoom, the drawn pointer and the captions seen in chosen frames.
// Each reports its failures as GoogleTest failures; frames it looked at go to `shots` when given.
//
// They expect a recording of the screen with the test terminal (ScreenActivity.hpp) in it: its blue
// is what the camera zooms into, and nothing on the screen is white but what the compositor draws.

#include "model/InputEvent.hpp"
#include "model/Project.hpp"

#include <QPoint>
#include <QRect>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostraline::test {

struct ExpectedFormat {
    std::string videoCodec; // as ffprobe names it
    int width = 0;
    int height = 0;
    double frameRate = 0;
};

struct ExportCheckContext {
    const Project& project;
    const std::vector<InputEvent>& telemetry;
    std::filesystem::path movie;
    std::optional<std::filesystem::path> shots{};
};

// The movie's codec, size and frame rate, one audio track, and its length that of the project's
// output time line (the recording less the cuts and trimmed silences), within two frames.
void checkFormatAndLength(const ExportCheckContext& context, const ExpectedFormat& format);

// A frame at the height of the deepest zoom that the cuts left shows more of the terminal than a
// frame far from every zoom.
void checkZoomVisible(const ExportCheckContext& context);

// Shortly after the pointer came to rest at `restedAt` (screen pixels, over the terminal), the
// movie shows a white pointer over the terminal, while the recording itself (`take`) shows no
// pointer there.
void checkPointerDrawn(const ExportCheckContext& context, QPoint restedAt, QRect terminalArea);

// The captions: in the lower part of the frame, a cue's text shows in the middle of the cue and is
// gone in a pause after it. `words` are words the cues must hold (lower case).
void checkCaptionsVisible(const ExportCheckContext& context, const std::vector<std::string>& words);

} // namespace ostraline::test
