#pragma once
// Turns an edited project into a finished movie through an export preset: the recording is decoded,
// every output frame (at the preset's frame rate) is composited exactly as the preview draws it, and
// encoded at the preset's size with its container and codec, with the removed stretches left out.
// The audio is copied from the recording when it needs no processing and nothing is cut, and
// otherwise mixed anew into a temporary file ("ostraline-mix-" + UUID + ".m4a" in the temporary
// directory) that is copied in and removed when the export ends, however it ends.
//
// Threads: exportProject blocks; run it on a worker thread. Inside, decoding (one thread),
// compositing (two threads, each with a headless GL context and a compositor of its own) and
// encoding (the calling thread) run at the same time, joined by short queues. Progress is reported
// on the calling thread. One exporter per export; it holds no state.

#include "export/ExportPreset.hpp"
#include "model/AudioSettings.hpp"
#include "model/EngineError.hpp"
#include "model/InputEvent.hpp"
#include "model/Project.hpp"
#include "model/TimeMap.hpp"
#include "model/Url.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostraline {

enum class ExportErrorKind {
    writerFailed,   // a reading or writing step failed; the detail says what
    noVideoTrack,   // the recording has no video track
    gpuUnavailable, // kept for callers that name it; a missing GPU is the compositor's failure
    textureCacheFailed,
    pixelBufferPoolUnavailable,
};

template <> struct EnumCases<ExportErrorKind> {
    static constexpr std::string_view typeName = "ExportError.Kind";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<ExportErrorKind, std::string_view>, 5> cases = {{
        {ExportErrorKind::writerFailed, "writerFailed"},
        {ExportErrorKind::noVideoTrack, "noVideoTrack"},
        {ExportErrorKind::gpuUnavailable, "gpuUnavailable"},
        {ExportErrorKind::textureCacheFailed, "textureCacheFailed"},
        {ExportErrorKind::pixelBufferPoolUnavailable, "pixelBufferPoolUnavailable"},
    }};
};

class Exporter {
public:
    struct Progress {
        std::int64_t completedFrames = 0;
        std::int64_t totalFrames = 0;

        // 0 without a total, otherwise completed ÷ total, at most 1.
        double fraction() const;
        friend bool operator==(const Progress&, const Progress&) = default;
    };

    // The exporter's own failures: "writerFailed: cannot add video input", "noVideoTrack".
    class ExportError : public EngineError<ExportErrorKind> {
    public:
        using EngineError::EngineError;
    };

    // How the audio reaches the movie.
    enum class AudioPlan {
        none,      // the recording has no audio
        copyTrack, // its one track, unchanged
        renderMix, // a new mix through the audio chain
    };

    Exporter() = default;

    // Writes `project` (as stored, in source time) with its `telemetry` (source time) through
    // `preset` to the file URL `to`, replacing what is there, and returns `to`. `onProgress` is
    // called on this thread: with 0 frames when writing starts, after every written frame, and once
    // more on success with both counts equal. Throws ExportError; the compositor's, the GL layer's,
    // the media layer's (opening the recording) and the audio chain's failures are passed on.
    // `stop` is checked before every frame and while reading and writing; a stop throws
    // OperationCancelled.
    // A preset that cannot be encoded here (HEVC with alpha) fails before any file is touched, and
    // so does a project with nothing to show (everything cut, or no frame in the recording).
    Url exportProject(const Project& project, const std::vector<InputEvent>& telemetry,
                      const ExportPreset& preset, const Url& to,
                      const std::function<void(const Progress&)>& onProgress, std::stop_token stop = {});

    // The frames of an export: duration × frame rate, rounded (halves away from zero), at least 1.
    static std::int64_t frameCount(double outputDuration, double frameRate);
    // What becomes of the audio of a recording with `audioTracks` tracks.
    static AudioPlan audioPlan(std::size_t audioTracks, const AudioSettings& settings, const TimeMap& trim);
    // The output-time click times for the mix: the times of the `down` events, in order.
    static std::vector<double> clickTimes(const std::vector<InputEvent>& outputTelemetry);
};

} // namespace ostraline
