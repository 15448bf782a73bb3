/*
 * Builds the finished mono mix of a recording one step at a time over whole sample buffers, and
 * holds the helpers for trimming, the music bed and the waveform. Decoded tracks are cleaned up,
 * scaled, padded to one length, ducked and summed on the recording's own time line. The trim then
 * shortens that sum, and everything after it (music, clicks, level control, writing) works on the
 * output time line, so moving a step across the trim changes which times it refers to. The methods
 * keep no state between calls; each buffer is passed on or changed in place.
 */
#include "audio/AudioRenderer.hpp"

#include "audio/Biquad.hpp"
#include "audio/DSP.hpp"
#include "audio/SampleIndex.hpp"
#include "model/AudioSettings.hpp"
#include "model/TimeMap.hpp"

#include <algorithm>
#include <cmath>

namespace ostraline {

namespace {

void scale(std::vector<float>& samples, double gain) {
    const auto g = static_cast<float>(gain);
    for (float& s : samples) {
        s *= g;
    }
}

} // namespace

// Turns the trim's kept times into sample ranges clipped to the buffer. At 48000 Hz, with 28800000
// samples and a cut from 25 s to 27 s, the ranges are 0 to 1200000 and 1296000 to 28800000. A
// stretch wholly past the end becomes an empty range.
std::vector<AudioRenderer::SampleRange> AudioRenderer::keptSamples(const TimeMap& trim, std::int64_t count,
                                                                   double sampleRate) {
    std::vector<SampleRange> ranges;
    for (const auto& kept : trim.keptRanges()) {
        const std::int64_t a = clampedSampleIndex(sampleRate * kept.lowerBound, 0, count);
        // Clamping from a instead of 0 keeps the end from falling before the start, which the
        // iterator pair in applyTrim depends on.
        const std::int64_t b = clampedSampleIndex(sampleRate * kept.upperBound, a, count);
        ranges.push_back({a, b});
    }
    return ranges;
}

std::vector<float> AudioRenderer::applyTrim(const TimeMap& trim, const std::vector<float>& to,
                                            double sampleRate) {
    std::vector<float> result;
    result.reserve(to.size());
    for (const auto& [a, b] : keptSamples(trim, static_cast<std::int64_t>(to.size()), sampleRate)) {
        result.insert(result.end(), to.begin() + a, to.begin() + b);
    }
    return result;
}

std::vector<float> AudioRenderer::loadMusic(const MusicBed& bed, std::int64_t length) const {
    // Returns before the file is opened, so an empty mix raises no error over music that cannot be
    // read.
    if (length < 1) {
        return {};
    }
    return shapeMusic(bed, decodeMusic(bed), length);
}

std::vector<float> AudioRenderer::decodeMusic(const MusicBed& bed, std::stop_token stop) const {
    const auto source = openSource(bed.url.filePath());
    if (audioTrackCount(*source) == 0) {
        return {};
    }
    std::vector<float> music = decodeAudioTrack(*source, 0, stop);
    const auto skip = truncatedSampleIndex(bed.startOffset * sampleRate);
    if (skip && *skip >= 1 && *skip < static_cast<std::int64_t>(music.size())) {
        music.erase(music.begin(), music.begin() + *skip);
    }
    return music;
}

// Gain and looping come first, then the fades, which are measured on the output: the fade out
// counts back from the last of the `length` samples, not from the end of the music. Where the two
// fades overlap, both factors apply.
std::vector<float> AudioRenderer::shapeMusic(const MusicBed& bed, const std::vector<float>& music,
                                             std::int64_t length) {
    if (length < 1 || music.empty()) {
        return {};
    }
    const auto n = static_cast<std::size_t>(length);
    const std::size_t count = music.size();
    const auto gain = static_cast<float>(bed.gain);
    std::vector<float> output(n, 0.0f);
    // Output sample i is music sample i mod count while looping, else only while i < count.
    for (std::size_t start = 0; start < n; start += count) {
        // The last copy is cut to fit: 3 music samples in an output of 8 are copied as 3, 3 and 2.
        const std::size_t k = std::min(count, n - start);
        std::transform(music.begin(), music.begin() + static_cast<std::ptrdiff_t>(k),
                       output.begin() + static_cast<std::ptrdiff_t>(start),
                       [gain](float x) { return x * gain; });
        if (!bed.loops) {
            break;
        }
    }

    // Linear ramps: the first sample of a fade in and the last of a fade out are silent.
    const auto fadeIn = static_cast<std::size_t>(clampedSampleIndex(bed.fadeIn * sampleRate, 0, length));
    // A fade of 4 samples multiplies by 0, 0.25, 0.5 and 0.75, and the fifth sample is at full
    // level. A fade of 0 skips the loop, so nothing is divided by zero.
    for (std::size_t k = 0; k < fadeIn; ++k) {
        output[k] *= static_cast<float>(static_cast<double>(k) / static_cast<double>(fadeIn));
    }
    const auto fadeOut = static_cast<std::size_t>(clampedSampleIndex(bed.fadeOut * sampleRate, 0, length));
    for (std::size_t k = 0; k < fadeOut; ++k) {
        output[n - 1 - k] *= static_cast<float>(static_cast<double>(k) / static_cast<double>(fadeOut));
    }
    return output;
}

// Takes the voice as decoded, without clean-up or gain, and keeps the largest absolute sample of
// each step.
std::vector<float> AudioRenderer::waveform(const std::filesystem::path& source, int buckets,
                                           const std::optional<TimeMap>& trim) const {
    if (buckets < 1) {
        // The file is still opened, so that an unreadable one fails here too.
        (void)openSource(source);
        return {};
    }
    std::vector<float> samples = decodeVoice(source).samples;
    if (trim && !trim->isIdentity()) {
        samples = applyTrim(*trim, samples, sampleRate);
    }
    const std::size_t n = samples.size();
    if (n == 0) {
        return {};
    }
    const auto b = static_cast<std::size_t>(buckets);
    // With fewer samples than buckets the step stays at 1 and there is one level per sample. With
    // 10 samples and 4 buckets the step is 2, and the size test in the loop stops it at 4 levels.
    const std::size_t step = std::max<std::size_t>(1, n / b);
    std::vector<float> levels;
    levels.reserve(std::min(b, n));
    for (std::size_t start = 0; levels.size() < b && start < n; start += step) {
        float level = 0;
        for (std::size_t i = start, stop = std::min(n, start + step); i < stop; ++i) {
            level = std::max(level, std::fabs(samples[i]));
        }
        levels.push_back(level);
    }
    const float top = *std::max_element(levels.begin(), levels.end());
    // Near silence keeps its small levels instead of being stretched to full height, and a peak of
    // zero never becomes a divisor.
    if (top > 0.001f) {
        for (float& level : levels) {
            level /= top;
        }
    }
    return levels;
}

// Works in place, each stage on the output of the one before, so the compressor sees the voice
// after the presence boost. A presence of 0.5 gives the peaking filter a gain of 3.
void AudioRenderer::enhance(std::vector<float>& voice, const AudioSettings& settings) const {
    Biquad::highPass(85, 0.707, sampleRate).process(voice);
    DSP::denoise(voice, settings.noiseReduction, sampleRate);
    if (settings.presence > 0) {
        Biquad::peaking(3000, 0.9, 6 * settings.presence, sampleRate).process(voice);
    }
    DSP::compress(voice, settings.compression, sampleRate);
}

AudioRenderer::Result
AudioRenderer::renderSerially(const std::filesystem::path& source, const AudioSettings& settings,
                              const std::vector<double>& clickTimes, const std::optional<TimeMap>& trim,
                              const std::filesystem::path& to, std::stop_token stop) const {
    const auto opened = openSource(source);
    const std::size_t tracks = audioTrackCount(*opened);
    if (tracks == 0) {
        throw RenderError(RenderError::Kind::noAudioTracks);
    }

    // System audio first, the microphone second; a single track is the voice only while the voice
    // clean-up is on.
    std::vector<float> system = decodeAudioTrack(*opened, 0);
    std::vector<float> voice;
    if (tracks >= 2) {
        voice = decodeAudioTrack(*opened, 1);
    } else if (settings.enhanceVoice) {
        // With the clean-up off, a single track stays in `system`: it then follows systemGain, and
        // neither voiceGain nor ducking touches it.
        voice = std::move(system);
        // A moved-from vector has no guaranteed content; the size tests below need it to be empty.
        system.clear();
    }

    if (settings.enhanceVoice && !voice.empty()) {
        enhance(voice, settings);
    }
    // Must be read before the padding below, after which `voice` is no longer empty even without a
    // voice track.
    const bool hasVoice = !voice.empty();
    if (settings.voiceGain != 1 && hasVoice) {
        scale(voice, settings.voiceGain);
    }
    if (settings.systemGain != 1 && !system.empty()) {
        scale(system, settings.systemGain);
    }

    const std::size_t length = std::max(system.size(), voice.size());
    if (length == 0) {
        throw RenderError(RenderError::Kind::noAudioTracks);
    }
    // Equal lengths let the loops below index both buffers without bounds checks; a missing track
    // becomes silence.
    system.resize(length, 0.0f);
    voice.resize(length, 0.0f);

    // A voice of padding alone would give gains of exactly 1: skip the work.
    if (settings.ducking > 0 && hasVoice) {
        // The gains follow the voice after clean-up and voiceGain, so changing either also changes
        // how the system audio is ducked.
        const auto gains = DSP::duckingGains(voice, settings.ducking, sampleRate);
        for (std::size_t i = 0; i < length; ++i) {
            system[i] *= gains[i];
        }
    }

    std::vector<float> mix = std::move(system);
    for (std::size_t i = 0; i < length; ++i) {
        mix[i] += voice[i];
    }
    // Cutting after the ducking means its gains were worked out on the uninterrupted recording.
    // From here on mix.size() is the output length.
    if (trim && !trim->isIdentity()) {
        mix = applyTrim(*trim, mix, sampleRate);
    }

    if (settings.music) {
        const auto& bed = *settings.music;
        const auto music = loadMusic(bed, static_cast<std::int64_t>(mix.size()));
        if (!music.empty()) {
            std::vector<float> duck;
            if (bed.duckUnderVoice > 0) {
                // Here an identity trim applies too: the voice is cut to the trim's duration.
                if (trim) {
                    voice = applyTrim(*trim, voice, sampleRate);
                }
                duck = DSP::duckingGains(voice, bed.duckUnderVoice, sampleRate);
            }
            const std::size_t count = std::min(music.size(), mix.size());
            for (std::size_t i = 0; i < count; ++i) {
                // The gains can be missing (no ducking asked for) or shorter than the mix: an
                // identity trim of 10 s cuts the voice to 480000 samples while a mix of 480100
                // stays whole, and the last 100 music samples play at full gain.
                mix[i] += music[i] * (i < duck.size() ? duck[i] : 1.0f);
            }
        }
    }
    voice = {};

    if (settings.clickSounds && !clickTimes.empty()) {
        // The click times are already on the output time line, so they are not trimmed again.
        const auto clicks = DSP::clickTrack(clickTimes, static_cast<std::int64_t>(mix.size()), sampleRate,
                                            settings.clickGain);
        for (std::size_t i = 0; i < mix.size(); ++i) {
            mix[i] += clicks[i];
        }
    }

    if (settings.normalize) {
        DSP::normalize(mix, 0.89f, 20.0f);
    } else {
        for (float& s : mix) {
            // Summed tracks can leave the range: 0.7 and 0.6 make 1.3, which is held at 1.
            s = std::clamp(s, -1.0f, 1.0f);
        }
    }

    write(mix, to, stop);
    // The duration comes from the samples handed to the writer, not from the source: 26880000
    // samples give 560 s.
    return {to, static_cast<double>(mix.size()) / sampleRate};
}

} // namespace ostraline
