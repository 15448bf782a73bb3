#include "audio/PlaybackComposition.hpp"

#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "model/TimeMap.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ostraline {

namespace {

using Segment = PlaybackComposition::Segment;
using Track = PlaybackComposition::Track;
constexpr TimeBase grid = PlaybackComposition::gridTimeBase;

struct Stretch {
    MediaTime start;
    MediaTime duration;
};

// The nearest time on the grid (halves away from zero); zero for what is not a number of seconds.
MediaTime onGrid(double seconds) {
    return std::isfinite(seconds) ? MediaTime::fromSeconds(seconds, grid) : MediaTime::zero(grid);
}

// Lays the stretches of one track end to end from zero. A stretch of no length lays nothing, and
// the next one starts where it would have ended, so every stretch keeps its place.
std::vector<Segment> layDown(const std::vector<Stretch>& stretches) {
    std::vector<Segment> segments;
    MediaTime cursor = MediaTime::zero(stretches.empty() ? grid : stretches.front().duration.timeBase);
    for (const auto& stretch : stretches) {
        if (stretch.duration.value > 0) {
            segments.push_back({stretch.start, stretch.duration, cursor});
        }
        cursor = cursor + stretch.duration;
    }
    return segments;
}

// The movie's tracks and length; none when it cannot be opened or read.
std::optional<MediaAsset> openAsset(const std::filesystem::path& path) {
    try {
        return MediaAsset::open(path);
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

} // namespace

MediaTime Track::duration() const {
    return segments.empty() ? MediaTime::zero(grid) : segments.back().end();
}

MediaTime PlaybackComposition::duration() const {
    MediaTime longest = MediaTime::zero(grid);
    for (const auto& track : tracks) {
        longest = std::max(longest, track.duration());
    }
    return longest;
}

std::vector<Track> PlaybackComposition::videoTracks() const {
    std::vector<Track> result;
    std::copy_if(tracks.begin(), tracks.end(), std::back_inserter(result),
                 [](const Track& t) { return t.kind == Track::Kind::video; });
    return result;
}

std::vector<Track> PlaybackComposition::audioTracks() const {
    std::vector<Track> result;
    std::copy_if(tracks.begin(), tracks.end(), std::back_inserter(result),
                 [](const Track& t) { return t.kind == Track::Kind::audio; });
    return result;
}

bool PlaybackComposition::usesProcessedAudio() const {
    return std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.preTrimmed; });
}

std::optional<PlaybackComposition>
PlaybackComposition::make(const std::filesystem::path& source, const std::optional<TimeMap>& trim,
                          const std::optional<std::filesystem::path>& processedAudio) {
    const std::optional<MediaAsset> movie = openAsset(source);
    if (!movie) {
        return std::nullopt;
    }

    // The processed mix: the first audio track of its file, laid whole from zero. A track that
    // holds nothing cannot be laid down and the movie's own audio takes its place.
    std::optional<Track> mix;
    if (processedAudio) {
        if (const auto file = openAsset(*processedAudio)) {
            const auto audio = file->audioTracks();
            if (!audio.empty() && audio.front().timeRange.duration.value > 0) {
                const MediaTimeRange& range = audio.front().timeRange;
                mix = Track{Track::Kind::audio,
                            *processedAudio,
                            audio.front().index,
                            true,
                            {{range.start, range.duration, MediaTime::zero(range.start.timeBase)}}};
            }
        }
    }

    // The stretches of the movie to play: the trim's kept ranges on the 1/600 s grid (start and
    // length rounded separately), or the whole movie in its own time base.
    std::vector<Stretch> stretches;
    if (trim && !trim->isIdentity()) {
        for (const auto& kept : trim->keptRanges()) {
            stretches.push_back({onGrid(kept.lowerBound), onGrid(kept.upperBound - kept.lowerBound)});
        }
    } else {
        const MediaTime whole = movie->duration();
        stretches.push_back(
            {MediaTime::zero(whole.timeBase), {std::max<std::int64_t>(whole.value, 0), whole.timeBase}});
    }
    const std::vector<Segment> laid = layDown(stretches);

    PlaybackComposition composition;
    for (const auto& track : movie->videoTracks()) {
        composition.tracks.push_back({Track::Kind::video, source, track.index, false, laid});
    }
    if (mix) {
        composition.tracks.push_back(std::move(*mix));
    } else {
        for (const auto& track : movie->audioTracks()) {
            composition.tracks.push_back({Track::Kind::audio, source, track.index, false, laid});
        }
    }
    if (composition.tracks.empty()) {
        return std::nullopt;
    }
    return composition;
}

} // namespace ostraline
