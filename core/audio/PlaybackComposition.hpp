#pragma once
// The time line the editor's player plays when the recording cannot be played unchanged: the kept
// stretches of the movie's video laid end to end from time zero, with either the processed audio
// mix laid whole from time zero (it already follows the output time line) or the movie's own audio
// tracks cut exactly like the video. Its time line is output time: time t of the composition is
// output time t.
//
// A plain value that describes everything the player needs (which file and track each piece comes
// from, where it starts in that file, how long it lasts and where it plays); it keeps no file open.
// make() reads the files' headers; it blocks and shares nothing, so any thread may call it.

#include "media/MediaTime.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace ostraline {

class TimeMap;

struct PlaybackComposition {
    // Stretches of a cut recording are placed on a grid of 1/600 s.
    static constexpr TimeBase gridTimeBase{1, 600};

    // The stretch [sourceStart, sourceStart + duration) of the track's file, played from `at` on
    // the composition's time line.
    // Each time keeps the time base it comes from: the grid's for a cut recording, the file's own
    // otherwise.
    struct Segment {
        MediaTime sourceStart;
        MediaTime duration;
        MediaTime at;

        MediaTime end() const { return at + duration; }
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    struct Track {
        enum class Kind { video, audio };

        Kind kind = Kind::video;
        std::filesystem::path file; // the movie, or the processed mix
        int trackIndex = 0;         // the track's stream index in `file` (MediaTrack::index)
        // True for the processed mix, which already follows the output time line and is laid whole
        // from time zero; false for a track of the movie, laid stretch by stretch.
        bool preTrimmed = false;
        // In time order, each starting where the one before ends (a stretch of no length leaves
        // nothing). None when nothing of the track is kept.
        std::vector<Segment> segments;

        // Where the last segment ends; 0 without segments.
        MediaTime duration() const;
        friend bool operator==(const Track&, const Track&) = default;
    };

    // The movie's video tracks in the movie's order, then the audio laid down: the processed mix
    // alone or, without a usable mix, each audio track of the movie in the movie's order (a player
    // mixes them: a recording holds system audio first and the microphone second).
    std::vector<Track> tracks;

    // The longest track's duration; 0 without tracks.
    MediaTime duration() const;
    std::vector<Track> videoTracks() const;
    std::vector<Track> audioTracks() const;
    // Whether the audio is the processed mix.
    bool usesProcessedAudio() const;

    friend bool operator==(const PlaybackComposition&, const PlaybackComposition&) = default;

    // Builds the composition for `source` with the cuts of `trim` (absent or identity: nothing cut)
    // and the processed mix at `processedAudio` (rendered over the kept stretches). A mix that cannot
    // be opened, has no audio track or holds no audio is passed over for the movie's own audio.
    // None when the movie cannot be opened or the composition would have no track at all.
    static std::optional<PlaybackComposition>
    make(const std::filesystem::path& source, const std::optional<TimeMap>& trim,
         const std::optional<std::filesystem::path>& processedAudio);
};

} // namespace ostraline
