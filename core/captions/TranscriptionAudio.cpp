#include "captions/TranscriptionAudio.hpp"

#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"

#include <algorithm>
#include <cmath>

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
    while (auto chunk = reader.next(stop)) {
        result.reserve(result.size() + chunk->samples.size());
        for (const float x : chunk->samples) {
            const float clamped = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
            result.push_back(static_cast<std::int16_t>(std::lround(clamped * 32767.0f)));
        }
    }
    return result;
}

} // namespace ostraline
