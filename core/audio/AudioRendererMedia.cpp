// The side of AudioRenderer that talks to the media layer: opening files, decoding and writing.
// Kept apart from the signal processing so that the file work stays in one place.

#include "audio/AudioRenderer.hpp"
#include "media/AudioFileWriter.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace ostraline {

namespace {

constexpr TimeBase sampleTimeBase{1, static_cast<int>(AudioRenderer::sampleRate)};

} // namespace

struct AudioRenderer::Source {
    MediaAsset asset;
    std::vector<MediaTrack> audioTracks;
};

std::shared_ptr<const AudioRenderer::Source> AudioRenderer::openSource(const std::filesystem::path& path) {
    auto asset = MediaAsset::open(path);
    auto tracks = asset.audioTracks();
    return std::make_shared<const Source>(Source{std::move(asset), std::move(tracks)});
}

std::size_t AudioRenderer::audioTrackCount(const Source& source) {
    return source.audioTracks.size();
}

std::vector<float> AudioRenderer::decodeAudioTrack(const Source& source, std::size_t ordinal,
                                                   std::stop_token stop) const {
    return decodeTrack(source.audioTracks.at(ordinal), source.asset, std::move(stop));
}

std::size_t AudioRenderer::streamAudioTrack(const Source& source, std::size_t ordinal, const Sink& take,
                                            std::stop_token stop) const {
    return streamTrack(source.audioTracks.at(ordinal), source.asset, take, std::move(stop));
}

std::vector<float> AudioRenderer::decode(const MediaTrack& track, const MediaAsset& from) const {
    return decodeTrack(track, from, {});
}

std::vector<float> AudioRenderer::decodeTrack(const MediaTrack& track, const MediaAsset& from,
                                              std::stop_token stop) const {
    std::vector<float> samples;
    // Room for the stated length up front spares copying the samples each time the buffer grows.
    samples.reserve(statedLength(track) + static_cast<std::size_t>(sampleRate / 10));
    const std::size_t kept = streamTrack(
        track, from,
        [&](std::span<const float> more) { samples.insert(samples.end(), more.begin(), more.end()); },
        std::move(stop));
    samples.resize(kept);
    return samples;
}

std::size_t AudioRenderer::streamTrack(const MediaTrack& track, const MediaAsset& from, const Sink& take,
                                       std::stop_token stop) const {
    AudioReader::Options options;
    options.trackIndex = track.index;
    options.sampleRate = static_cast<int>(sampleRate);
    options.channels = 1;
    AudioReader reader(from.path(), options);

    static constexpr std::array<float, 4096> silence{};
    std::int64_t have = 0;
    try {
        while (auto chunk = reader.next(stop)) {
            // Place each run where its timestamp says, so that cuts, clicks and ducking stay in
            // step with the picture: a gap becomes silence, an overlap keeps the earlier samples.
            std::int64_t at = chunk->presentationTime.rescaled(sampleTimeBase).value;
            std::size_t skip = 0;
            if (at < have) {
                skip = static_cast<std::size_t>(
                    std::min<std::int64_t>(have - at, static_cast<std::int64_t>(chunk->samples.size())));
                at = have;
            }
            if (skip == chunk->samples.size()) {
                continue;
            }
            while (have < at) {
                const auto k = static_cast<std::size_t>(std::min<std::int64_t>(at - have, silence.size()));
                take(std::span(silence).first(k));
                have += static_cast<std::int64_t>(k);
            }
            const auto run = std::span<const float>(chunk->samples).subspan(skip);
            take(run);
            have += static_cast<std::int64_t>(run.size());
        }
    } catch (const MediaError& error) {
        throw RenderError(RenderError::Kind::readFailed, error.detail());
    }

    // What runs a little past the track's stated end is the encoder's padding of its last frame:
    // cut it. Much more than that means the stated length was only an estimate (an MP3 without an
    // index, say), and the samples are trusted instead.
    constexpr std::int64_t paddingLimit = static_cast<std::int64_t>(sampleRate / 10);
    if (track.timeRange.duration.value > 0 && track.timeRange.duration.timeBase.isValid() &&
        track.timeRange.start.timeBase.isValid()) {
        const std::int64_t end =
            std::max<std::int64_t>(0, track.timeRange.end().rescaled(sampleTimeBase).value);
        if (have > end && have - end <= paddingLimit) {
            return static_cast<std::size_t>(end);
        }
    }
    return static_cast<std::size_t>(have);
}

std::size_t AudioRenderer::statedLength(const MediaTrack& track) {
    if (!(track.timeRange.duration.value > 0 && track.timeRange.duration.timeBase.isValid() &&
          track.timeRange.start.timeBase.isValid())) {
        return 0;
    }
    // A damaged header may state anything: beyond this it is only a guess worth no memory.
    constexpr std::int64_t plausible = static_cast<std::int64_t>(sampleRate) * 2 * 3600;
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(track.timeRange.end().rescaled(sampleTimeBase).value, 0, plausible));
}

std::size_t AudioRenderer::statedLength(const Source& source, std::size_t ordinal) {
    return statedLength(source.audioTracks.at(ordinal));
}

void AudioRenderer::write(const std::vector<float>& samples, const std::filesystem::path& to,
                          std::stop_token stop) const {
    write(samples, 1.0f, to, std::move(stop));
}

void AudioRenderer::write(std::span<const float> all, float gain, const std::filesystem::path& to,
                          std::stop_token stop) const {
    try {
        AudioFileWriter::write(to, all, std::move(stop), gain);
    } catch (const MediaError& error) {
        throw RenderError(RenderError::Kind::writeFailed, error.detail());
    }
}

std::filesystem::path AudioRenderer::extractVoice(const std::filesystem::path& source,
                                                  const std::filesystem::path& to,
                                                  std::stop_token stop) const {
    const auto voice = decodeVoice(source).samples;
    if (voice.empty()) {
        throw RenderError(RenderError::Kind::noAudioTracks);
    }
    write(voice, to, stop);
    return to;
}

AudioRenderer::Voice AudioRenderer::decodeVoice(const std::filesystem::path& source) const {
    const auto opened = openSource(source);
    Voice voice;
    voice.duration = opened->asset.duration().seconds();
    if (!opened->audioTracks.empty()) {
        voice.samples = decodeAudioTrack(*opened, voiceOrdinal(opened->audioTracks.size()));
    }
    return voice;
}

} // namespace ostraline
