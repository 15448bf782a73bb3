/*
 * Opens a movie and decodes its voice, the second audio track where there are two or more, else
 * the first.
 */
#include "audio/VoiceForAnalysis.hpp"

#include "audio/AudioRenderer.hpp"
#include "media/MediaAsset.hpp"

namespace ostraline {

VoiceForAnalysis VoiceForAnalysis::load(const std::filesystem::path& source) {
    const MediaAsset asset = MediaAsset::open(source);
    VoiceForAnalysis result;
    // Set before the check for audio, so a movie without an audio track still reports its length.
    result.duration = asset.duration().seconds();
    const auto audio = asset.audioTracks();
    if (audio.empty()) {
        return result;
    }
    const MediaTrack& voice = audio.size() >= 2 ? audio[1] : audio[0];
    // What SilenceDetector::decodeForAnalysis gives; its header cannot be seen from here.
    result.samples = AudioRenderer().decode(voice, asset);
    return result;
}

} // namespace ostraline
