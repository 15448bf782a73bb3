#include "captions/TranscriptionAudio.hpp"

#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace ostraline {

std::optional<int> TranscriptionAudio::firstAudioTrack(const std::filesystem::path& path) {
    const auto tracks = MediaAsset::open(path).audioTracks();
    if (tracks.empty()) {
        return std::nullopt;
    }
    return tracks.front().index;
}

std::vector<std::int16_t> TranscriptionAudio::decode(const std::filesystem::path& path, int trackIndex,
                                                     int sampleRate, std::stop_token stop) {
    AudioReader::Options options;
    options.trackIndex = trackIndex;
    options.sampleRate = sampleRate;
    AudioReader reader(path, options);
    std::vector<std::int16_t> result;
    // The samples run from time 0 to the track's stated end; with a second to spare for the
    // resampler's tail, a long take is read into one allocation. The stated end is only a hint: one
    // that cannot be reserved (a damaged header) is grown into instead.
    const MediaTimeRange& range = reader.track().timeRange;
    const double expected = (range.start.seconds() + range.duration.seconds() + 1.0) * sampleRate;
    if (expected > 0 && expected < static_cast<double>(result.max_size())) {
        try {
            result.reserve(static_cast<std::size_t>(expected));
        } catch (const std::bad_alloc&) {
        }
    }
    while (auto chunk = reader.next(stop)) {
        append(result, chunk->samples);
    }
    return result;
}

void TranscriptionAudio::append(std::vector<std::int16_t>& samples, std::span<const float> more) {
    const std::size_t needed = samples.size() + more.size();
    if (needed > samples.capacity()) {
        samples.reserve(std::max(needed, samples.capacity() * 2));
    }
    for (const float x : more) {
        const float clamped = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
        samples.push_back(static_cast<std::int16_t>(std::lround(clamped * 32767.0f)));
    }
}

} // namespace ostraline
