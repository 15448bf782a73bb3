#include "audio/CompositionProbe.hpp"

#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"

namespace ostraline {

namespace {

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

} // namespace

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

} // namespace ostraline
