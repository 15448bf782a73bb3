#pragma once
// One edited recording with everything the user set for it. Every time in a project is source
// time; effectiveTrim() relates it to the output time line, and applyingTrim() makes the
// output-time copy that the preview, the cursor path and the exporter draw from (never stored).
// A plain value, edited in place by the editor session on the main thread.

#include "model/AudioSettings.hpp"
#include "model/CameraTrack.hpp"
#include "model/Canvas.hpp"
#include "model/CaptionTrack.hpp"
#include "model/CursorStyle.hpp"
#include "model/InputEvent.hpp"
#include "model/Json.hpp"
#include "model/Recording.hpp"
#include "model/Span.hpp"
#include "model/TimeMap.hpp"
#include "model/Uuid.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ostraline {

struct Project {
    struct Trimmed;

    Uuid id;
    std::string name;
    Recording source;
    Canvas canvas;
    CameraTrack camera;
    CursorStyle cursor;
    // None until captions are generated.
    std::optional<CaptionTrack> captions;
    AudioSettings audio;
    // The silences of the last silence analysis; kept while silence trimming is off.
    std::optional<TimeMap> trim;
    // In the order they were added.
    std::vector<Span> manualCuts;

    Project(Uuid id, std::string name, Recording source, Canvas canvas, CameraTrack camera,
            CursorStyle cursor, std::optional<CaptionTrack> captions, AudioSettings audio,
            std::optional<TimeMap> trim, std::vector<Span> manualCuts);

    // Everything removed: the manual cuts, plus the stored silences while silence trimming is on,
    // over the recording's duration.
    TimeMap effectiveTrim() const;
    // The output-time copy of the project and of the telemetry. Without removals both come back
    // unchanged.
    Trimmed applyingTrim(const std::vector<InputEvent>& telemetry) const;

    // What a project takes where its file has no such key, and what a new project starts with.
    static Canvas standardCanvas();
    static CameraTrack standardCamera();
    static CursorStyle standardCursor();
    static AudioSettings standardAudio();

    // "id", "name" and "source" are required; every other key missing or null takes its standard
    // value (no captions, no trim, no cuts). "captions" and "trim" are left out when absent.
    static Project decode(const JsonReader& reader);
    Json encode() const;
};

struct Project::Trimmed {
    Project project;
    std::vector<InputEvent> telemetry;
};

} // namespace ostraline
