#include "audio/PlaybackComposition.hpp"

#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "model/TimeMap.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ostraline {

namespace {

// What the composition needs to know of a file: its tracks and where they lie.
struct CompositionProbe {
    struct Span {
        std::int64_t start = 0;
        std::int64_t duration = 0;
        std::int32_t timescale = 1; // units per second
    };
    struct Track {
        int index = 0; // stream index
        bool isVideo = false;
        bool isAudio = false;
        Span timeRange; // where the track lies in the file
    };

    std::vector<Track> tracks; // file order
    Span duration;             // the whole file, from 0

    // None when the file cannot be opened or read.
    static std::optional<CompositionProbe> probe(const std::filesystem::path& path);
};

// A media-layer time in whole units per second: time bases 1/N are kept as they are, any other is
// carried to microseconds.
CompositionProbe::Span span(const MediaTime& start, const MediaTime& duration) {
    TimeBase base = start.timeBase;
    if (!(base.num == 1 && base.den > 0)) {
        base = {1, 1000000};
    }
    const MediaTime s = start.rescaled(base);
    const MediaTime d = duration.rescaled(base);
    return {s.value, d.value, base.den};
}

std::optional<CompositionProbe> CompositionProbe::probe(const std::filesystem::path& path) {
    try {
        const MediaAsset asset = MediaAsset::open(path);
        CompositionProbe result;
        for (const auto& track : asset.tracks()) {
            Track t;
            t.index = track.index;
            t.isVideo = track.type == MediaType::video;
            t.isAudio = track.type == MediaType::audio;
            t.timeRange = span(track.timeRange.start, track.timeRange.duration);
            result.tracks.push_back(t);
        }
        result.duration = span(MediaTime::zero(asset.duration().timeBase), asset.duration());
        return result;
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

using Time = PlaybackComposition::Time;
using Segment = PlaybackComposition::Segment;
using Track = PlaybackComposition::Track;

// Wide enough for the cross products of two times; the extension keeps pedantic builds quiet.
__extension__ typedef __int128 Wide;

struct Stretch {
    Time start;
    Time duration;
};

Time add(const Time& a, const Time& b) {
    if (a.timescale == b.timescale) {
        return {a.value + b.value, a.timescale};
    }
    return {a.value + static_cast<std::int64_t>(std::llround(b.seconds() * a.timescale)), a.timescale};
}

// Lays the stretches of one track end to end from zero. A stretch of no length lays nothing, and
// the next one starts where it would have ended, so every stretch keeps its place.
std::vector<Segment> layDown(const std::vector<Stretch>& stretches) {
    std::vector<Segment> segments;
    Time cursor{0, stretches.empty() ? PlaybackComposition::gridTimescale
                                     : stretches.front().duration.timescale};
    for (const auto& stretch : stretches) {
        if (stretch.duration.value > 0) {
            segments.push_back({stretch.start, stretch.duration, cursor});
        }
        cursor = add(cursor, stretch.duration);
    }
    return segments;
}

} // namespace

Time Time::fromSeconds(double seconds, std::int32_t timescale) {
    const double units = seconds * timescale;
    return {std::isfinite(units) ? static_cast<std::int64_t>(std::llround(units)) : 0, timescale};
}

std::strong_ordering operator<=>(const Time& a, const Time& b) {
    const Wide left = static_cast<Wide>(a.value) * b.timescale;
    const Wide right = static_cast<Wide>(b.value) * a.timescale;
    return left < right   ? std::strong_ordering::less
           : left > right ? std::strong_ordering::greater
                          : std::strong_ordering::equal;
}

Time Segment::end() const {
    return add(at, duration);
}

Time Track::duration() const {
    return segments.empty() ? Time{} : segments.back().end();
}

Time PlaybackComposition::duration() const {
    Time longest{};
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
    const std::optional<CompositionProbe> movie = CompositionProbe::probe(source);
    if (!movie) {
        return std::nullopt;
    }

    // The processed mix: the first audio track of its file, laid whole from zero. A track that
    // holds nothing cannot be laid down and the movie's own audio takes its place.
    std::optional<Track> mix;
    if (processedAudio) {
        if (const auto file = CompositionProbe::probe(*processedAudio)) {
            const auto audio = std::find_if(file->tracks.begin(), file->tracks.end(),
                                            [](const CompositionProbe::Track& t) { return t.isAudio; });
            if (audio != file->tracks.end() && audio->timeRange.duration > 0) {
                const auto& range = audio->timeRange;
                mix = Track{Track::Kind::audio,
                            *processedAudio,
                            audio->index,
                            true,
                            {{{range.start, range.timescale},
                              {range.duration, range.timescale},
                              {0, range.timescale}}}};
            }
        }
    }

    // The stretches of the movie to play: the trim's kept ranges on the 1/600 s grid (start and
    // length rounded separately), or the whole movie in its own time base.
    std::vector<Stretch> stretches;
    if (trim && !trim->isIdentity()) {
        for (const auto& kept : trim->keptRanges()) {
            stretches.push_back({Time::fromSeconds(kept.lowerBound, gridTimescale),
                                 Time::fromSeconds(kept.upperBound - kept.lowerBound, gridTimescale)});
        }
    } else {
        const auto& whole = movie->duration;
        stretches.push_back(
            {{0, whole.timescale}, {std::max<std::int64_t>(whole.duration, 0), whole.timescale}});
    }
    const std::vector<Segment> laid = layDown(stretches);

    PlaybackComposition composition;
    for (const auto& track : movie->tracks) {
        if (track.isVideo) {
            composition.tracks.push_back({Track::Kind::video, source, track.index, false, laid});
        }
    }
    if (mix) {
        composition.tracks.push_back(std::move(*mix));
    } else {
        for (const auto& track : movie->tracks) {
            if (track.isAudio) {
                composition.tracks.push_back({Track::Kind::audio, source, track.index, false, laid});
            }
        }
    }
    if (composition.tracks.empty()) {
        return std::nullopt;
    }
    return composition;
}

} // namespace ostraline
