/*
 * Opens a file as a MediaAsset and either decodes one of its audio tracks through AudioRenderer or
 * reports its basic facts.
 */
#include "AudioFixture.hpp"

#include "audio/AudioRenderer.hpp"
#include "media/MediaAsset.hpp"

namespace ostraline::test {

std::vector<float> decodeFile(const std::filesystem::path& path, std::size_t ordinal) {
    const auto asset = MediaAsset::open(path);
    // The ordinal counts audio tracks alone; at() throws when there is no such track.
    return AudioRenderer{}.decode(asset.audioTracks().at(ordinal), asset);
}

TrackFacts describe(const std::filesystem::path& path) {
    const auto asset = MediaAsset::open(path);
    TrackFacts facts;
    facts.trackCount = asset.tracks().size();
    // A file without tracks keeps the default facts.
    if (!asset.tracks().empty()) {
        const auto& track = asset.tracks().front();
        facts.codecName = track.codecName;
        facts.sampleRate = track.sampleRate;
        facts.channels = track.channels;
    }
    return facts;
}

} // namespace ostraline::test
