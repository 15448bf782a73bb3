#pragma once
// What the playback engine hands the player for one load: the movie itself, or the composition of
// the kept stretches as an mpv timeline ("edl://"), the per-file options that choose and mix its
// audio, and the playable duration.
//
//   - the movie itself when nothing is cut, there is no processed mix and it has fewer than two audio
//     tracks; its duration is the recording's;
//   - otherwise the composition: its video cut to the kept stretches, with the processed mix as the
//     only audio (an external audio file, selected), or the movie's own tracks cut alike and, when
//     there are two or more (system audio and microphone), mixed into one; its duration is the
//     trim's output duration when something is cut, else the recording's. When the composition
//     cannot be built, the movie itself.
//
// Plain values; make() reads the files' headers, blocks, and may run on any thread.

#include "model/TimeMap.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostraline {

struct PlaybackComposition;

struct PlaybackPlan {
    enum class Source { movie, composition };
    // What is heard: the movie's one track as it is (or nothing), the movie's tracks mixed, or the
    // processed mix alone.
    enum class Audio { movieTrack, mixedTracks, processedMix };

    Source source = Source::movie;
    Audio audio = Audio::movieTrack;
    // A file path, or an "edl://" timeline for a composition.
    std::string target;
    // Seconds of output time.
    double duration = 0;
    // The movie's audio tracks as counted (0 when the movie cannot be read).
    int audioTrackCount = 0;
    // The movie's video frames per second as it states them; 0 when unknown.
    double frameRate = 0;
    // mpv's per-file options for this item (name, value), in the order given.
    std::vector<std::pair<std::string, std::string>> fileOptions;

    friend bool operator==(const PlaybackPlan&, const PlaybackPlan&) = default;

    // Decides and builds the plan for `movie`, whose recording lasts `duration` seconds, with the
    // removed stretches of `trim` (none or an identity map: nothing cut) and the processed mix at
    // `processedAudio` (already in output time).
    static PlaybackPlan make(const std::filesystem::path& movie, double duration,
                             const std::optional<TimeMap>& trim,
                             const std::optional<std::filesystem::path>& processedAudio);

    // The time to ask the player for so that it shows the frame on screen at `time` (output
    // seconds). An exact seek of the player shows the first frame that starts at or after its target;
    // with a known frame rate the target moves back by one frame (less a margin above the player's
    // own 5 ms tolerance), so the frame shown is the one that started last, as in an export.
    double seekTarget(double time) const;

    // The steps of make(), for tests.
    // Whether the movie cannot be played as it is.
    static bool needsComposition(bool cuts, bool processedAudio, int audioTrackCount);
    static PlaybackPlan forMovie(const std::filesystem::path& movie, double duration, int audioTrackCount,
                                 double frameRate = 0);
    // `cuts` is the effective trim (none: nothing cut).
    static PlaybackPlan forComposition(const PlaybackComposition& composition,
                                       const std::optional<TimeMap>& cuts, double duration,
                                       int audioTrackCount, double frameRate = 0);
    // The composition's video laid out as an mpv timeline: "edl://" then, per kept stretch,
    // "%<bytes>%<path>,start=<s>,length=<s>;". The byte count quotes any path. Without video, its
    // first audio track's stretches; "" without tracks.
    static std::string timeline(const PlaybackComposition& composition);
    // The per-file option that mixes the first `tracks` audio tracks into one, at their own levels.
    static std::string mixFilter(int tracks);
};

} // namespace ostraline
