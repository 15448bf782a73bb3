// The render chain with its stages side by side. The two tracks and the music bed decode at the same
// time, the voice is high-passed and measured as it arrives; then it is cleaned up and analysed
// block by block, each filter on a thread of its own; then the mix is formed and levelled on every
// core, and the writer encodes it on every core. Every sample meets the same arithmetic in the same
// order as in renderSerially, so the two write the same file.
//
// What cannot overlap: the de-noiser needs the noise floor of the whole high-passed voice before its
// first sample, the ducking needs the percentile of the whole voice's envelope, and normalising
// needs the peak of the whole mix before the first sample is encoded.

#include "audio/AudioRenderer.hpp"
#include "audio/Biquad.hpp"
#include "audio/BlockPipeline.hpp"
#include "audio/DSPSteps.hpp"
#include "media/MediaError.hpp"
#include "model/AudioSettings.hpp"
#include "model/TimeMap.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <system_error>

namespace ostraline {

namespace {

// 65536 samples (1.4 s): handing a block on costs next to nothing against its work, and the
// filters on their threads still follow close behind one another.
constexpr std::size_t blockSize = std::size_t{1} << 18;
// Voice blocks under way at once; the compressor's envelopes wait in as many slots.
constexpr std::size_t blocksInFlight = 16;
// Threads that turn envelopes into compressor gains: a power per sample costs several times the
// filters before it.
constexpr unsigned compressorThreads = 6;

std::size_t blocksOf(std::size_t count) {
    return (count + blockSize - 1) / blockSize;
}

void checkHalt(const std::stop_token& halt) {
    if (halt.stop_requested()) throw MediaError::cancelledError();
}

// Asks the jobs to stop when the render leaves early, so that dropping their futures (which waits
// for their threads) does not wait for work nobody will use.
// Room for `count` values whose memory has been touched: the kernel's first touch of fresh pages
// costs more than filling them, so it is done on a thread that has nothing else to do yet.
template <typename T> std::vector<T> touched(std::size_t count) {
    std::vector<T> buffer(count);
    buffer.clear();
    return buffer;
}

struct HaltOnExit {
    std::stop_source& halt;
    ~HaltOnExit() { halt.request_stop(); }
};

// The voice after its clean-up, with what the ducking needs of it.
struct CleanVoice {
    std::vector<float> samples;
    std::optional<DSP::DuckingAnalysis> underVoice; // the system audio's ducking
    std::optional<DSP::DuckingAnalysis> underBed;   // the music bed's, over the trimmed voice
};

} // namespace

AudioRenderer::Result AudioRenderer::render(const std::filesystem::path& source,
                                            const AudioSettings& settings,
                                            const std::vector<double>& clickTimes,
                                            const std::optional<TimeMap>& trim,
                                            const std::filesystem::path& to, std::stop_token stop) const {
    const auto opened = openSource(source);
    const std::size_t tracks = audioTrackCount(*opened);
    if (tracks == 0) {
        throw RenderError::noAudioTracks();
    }

    std::stop_source halt;
    const std::stop_callback follow(stop, [&halt] { halt.request_stop(); });
    const std::stop_token halted = halt.get_token();
    const unsigned threads = BlockPipeline::machineThreads();

    // System audio first, the microphone second; a single track is the voice only while the voice
    // clean-up is on.
    const bool enhance = settings.enhanceVoice;
    const std::optional<std::size_t> systemTrack =
        tracks >= 2 || !enhance ? std::optional<std::size_t>(0) : std::nullopt;
    const std::optional<std::size_t> voiceTrack =
        tracks >= 2 ? std::optional<std::size_t>(1)
                    : (enhance ? std::optional<std::size_t>(0) : std::nullopt);
    const bool duckBed = settings.music && settings.music->duckUnderVoice > 0;

    // The lengths the tracks state, for making the large buffers ready while decoding runs.
    std::size_t expected = 0;
    for (const auto track : {systemTrack, voiceTrack}) {
        if (track) expected = std::max(expected, statedLength(*opened, *track));
    }
    std::size_t expectedMix = expected;
    if (trim && !trim->isIdentity()) {
        expectedMix = 0;
        for (const auto& [a, b] : keptSamples(*trim, static_cast<std::int64_t>(expected), sampleRate)) {
            expectedMix += static_cast<std::size_t>(b - a);
        }
    }

    try {
        auto systemLevelsJob = std::async(std::launch::async, [&] {
            return voiceTrack && settings.ducking > 0 ? touched<double>(expected) : std::vector<double>{};
        });
        auto bedLevelsJob = std::async(std::launch::async, [&] {
            return voiceTrack && duckBed ? touched<double>(expected) : std::vector<double>{};
        });
        auto mixJob = std::async(std::launch::async, [&] { return touched<float>(expectedMix); });
        auto systemJob = std::async(std::launch::async, [&] {
            std::vector<float> system;
            if (systemTrack) {
                system = decodeAudioTrack(*opened, *systemTrack, {}, halted);
            }
            if (settings.systemGain != 1 && !system.empty()) {
                const auto g = static_cast<float>(settings.systemGain);
                for (float& s : system) {
                    s *= g;
                }
            }
            return system;
        });
        auto musicJob = std::async(std::launch::async, [&] {
            return settings.music ? decodeMusic(*settings.music, halted) : std::vector<float>{};
        });
        auto voiceJob = std::async(std::launch::async, [&] {
            CleanVoice voice;
            if (!voiceTrack) {
                return voice;
            }
            Biquad highPass = Biquad::highPass(85, 0.707, sampleRate);
            DSP::WindowLevels floorWindows(sampleRate, 0.05);
            Arrival arrived;
            if (enhance) {
                arrived = [&](std::span<float> samples) {
                    highPass.process(samples);
                    floorWindows.add(samples);
                };
            }
            voice.samples = decodeAudioTrack(*opened, *voiceTrack, arrived, halted);
            const std::size_t n = voice.samples.size();
            if (n == 0) {
                return voice;
            }
            float* const x = voice.samples.data();

            const bool denoising = enhance && settings.noiseReduction > 0;
            DSP::Denoiser denoiser(denoising ? floorWindows.floor(n, 0.1) : 0,
                                   denoising ? settings.noiseReduction : 0, sampleRate);
            const bool presence = enhance && settings.presence > 0;
            Biquad peaking = Biquad::peaking(3000, 0.9, presence ? 6 * settings.presence : 0, sampleRate);
            DSP::Compressor compressor(enhance ? settings.compression : 0, sampleRate);
            const bool gain = settings.voiceGain != 1;
            const auto voiceGain = static_cast<float>(settings.voiceGain);
            if (settings.ducking > 0) {
                voice.underVoice.emplace(sampleRate, systemLevelsJob.get());
            }
            std::vector<SampleRange> bedRanges;
            if (duckBed) {
                voice.underBed.emplace(sampleRate, bedLevelsJob.get());
                // Here an identity trim applies too. The end is clamped once the padded length is known.
                bedRanges = trim ? keptSamples(*trim, std::numeric_limits<std::int64_t>::max(), sampleRate)
                                 : std::vector<SampleRange>{{0, std::numeric_limits<std::int64_t>::max()}};
            }

            auto blockOf = [&](std::size_t block) {
                const std::size_t from = block * blockSize;
                return std::span<float>(x + from, std::min(n, from + blockSize) - from);
            };
            std::vector<std::vector<double>> envelopes;
            if (compressor.active()) {
                envelopes.assign(blocksInFlight, std::vector<double>(blockSize));
            }
            // Each step works on copies of its filters, so that their state stays in registers
            // rather than being stored and read back around every store of a sample.
            const DSP::Compressor compressorGains = compressor;
            auto clean = [&](std::size_t block) {
                checkHalt(halted);
                DSP::Denoiser d = denoiser;
                Biquad p = peaking;
                DSP::Compressor c = compressor;
                double* e = c.active() ? envelopes[block % blocksInFlight].data() : nullptr;
                for (float& sample : blockOf(block)) {
                    float s = sample;
                    if (d.active()) s = d.step(s);
                    if (presence) s = static_cast<float>(p.process(static_cast<double>(s)));
                    if (e) *e++ = c.envelope(s);
                    sample = s;
                }
                denoiser = d;
                peaking = p;
                compressor = c;
            };
            auto compress = [&](std::size_t block) {
                checkHalt(halted);
                const double* e =
                    compressorGains.active() ? envelopes[block % blocksInFlight].data() : nullptr;
                for (float& sample : blockOf(block)) {
                    float s = sample;
                    if (e) s = compressorGains.apply(s, *e++);
                    if (gain) s *= voiceGain;
                    sample = s;
                }
            };
            auto analyse = [&](std::size_t block) {
                checkHalt(halted);
                voice.underVoice->add(blockOf(block));
            };
            std::size_t bedRange = 0; // the first of bedRanges not yet behind the blocks
            auto analyseForBed = [&](std::size_t block) {
                checkHalt(halted);
                const auto span = blockOf(block);
                const auto from = static_cast<std::int64_t>(span.data() - x);
                const auto to = from + static_cast<std::int64_t>(span.size());
                while (bedRange < bedRanges.size() && bedRanges[bedRange].to <= from) {
                    ++bedRange;
                }
                for (std::size_t r = bedRange; r < bedRanges.size() && bedRanges[r].from < to; ++r) {
                    const std::int64_t a = std::max(bedRanges[r].from, from);
                    const std::int64_t b = std::min(bedRanges[r].to, to);
                    if (a < b) {
                        voice.underBed->add(std::span<const float>(x + a, static_cast<std::size_t>(b - a)));
                    }
                }
            };

            std::vector<BlockPipeline::Step> steps;
            if (denoiser.active() || presence || compressor.active()) steps.push_back({clean, 1});
            if (compressor.active() || gain) steps.push_back({compress, compressorThreads});
            if (voice.underVoice) steps.push_back({analyse, 1});
            if (voice.underBed) steps.push_back({analyseForBed, 1});
            BlockPipeline::run(blocksOf(n), steps, blocksInFlight);
            return voice;
        });
        const HaltOnExit haltOnExit{halt};

        std::vector<float> system = systemJob.get();
        CleanVoice voice = voiceJob.get();
        const std::size_t systemLength = system.size();
        const std::size_t voiceLength = voice.samples.size();
        const std::size_t length = std::max(systemLength, voiceLength);
        if (length == 0) {
            throw RenderError::noAudioTracks();
        }
        const auto paddedLength = static_cast<std::int64_t>(length);

        // The voice is padded with silence to the length of the mix; so are its analyses.
        if (voice.underVoice) {
            voice.underVoice->addSilence(length - voiceLength);
        }
        if (voice.underBed) {
            const auto ranges = trim ? keptSamples(*trim, paddedLength, sampleRate)
                                     : std::vector<SampleRange>{{0, paddedLength}};
            for (const auto& [a, b] : ranges) {
                const std::int64_t from = std::max(a, static_cast<std::int64_t>(voiceLength));
                if (from < b) {
                    voice.underBed->addSilence(static_cast<std::size_t>(b - from));
                }
            }
        }

        // The stretches of the padded tracks that the mix keeps, and where each starts in the mix.
        std::vector<SampleRange> kept;
        if (trim && !trim->isIdentity()) {
            for (const auto& range : keptSamples(*trim, paddedLength, sampleRate)) {
                if (range.from < range.to) kept.push_back(range);
            }
        } else {
            kept.push_back({0, paddedLength});
        }
        std::vector<std::size_t> keptStarts;
        std::size_t mixLength = 0;
        for (const auto& [a, b] : kept) {
            keptStarts.push_back(mixLength);
            mixLength += static_cast<std::size_t>(b - a);
        }

        std::optional<DSP::DuckingCurve> systemDucking;
        if (voice.underVoice) {
            systemDucking = voice.underVoice->curve(settings.ducking, threads);
        }
        std::vector<float> music;
        std::optional<DSP::DuckingCurve> bedDucking;
        // An empty mix does not even open the music file.
        if (settings.music && mixLength >= 1) {
            music = shapeMusic(*settings.music, musicJob.get(), static_cast<std::int64_t>(mixLength));
            if (!music.empty() && voice.underBed && voice.underBed->size() > 0) {
                bedDucking = voice.underBed->curve(settings.music->duckUnderVoice, threads);
            }
        }
        std::optional<DSP::ClickTrack> clicks;
        if (settings.clickSounds && !clickTimes.empty()) {
            clicks.emplace(clickTimes, static_cast<std::int64_t>(mixLength), sampleRate, settings.clickGain);
        }

        // Ducked system audio plus voice, cut, with the bed and the clicks, clamped or measured.
        std::vector<float> mix = mixJob.get();
        mix.resize(mixLength);
        const std::size_t mixBlocks = blocksOf(mixLength);
        std::vector<float> peaks(mixBlocks, 0.0f);
        BlockPipeline::forEach(mixBlocks, threads, [&](std::size_t block) {
            checkHalt(halted);
            const std::size_t first = block * blockSize;
            const std::size_t last = std::min(mixLength, first + blockSize);
            std::size_t r = static_cast<std::size_t>(
                std::upper_bound(keptStarts.begin(), keptStarts.end(), first) - keptStarts.begin() - 1);
            for (std::size_t j = first; j < last; ++r) {
                auto i = static_cast<std::size_t>(kept[r].from) + (j - keptStarts[r]);
                const std::size_t end =
                    std::min(last, keptStarts[r] + static_cast<std::size_t>(kept[r].to - kept[r].from));
                for (; j < end; ++j, ++i) {
                    float s = i < systemLength ? system[i] : 0.0f;
                    if (systemDucking) s *= systemDucking->gain(voice.underVoice->levels()[i]);
                    mix[j] = s + (i < voiceLength ? voice.samples[i] : 0.0f);
                }
            }
            if (!music.empty()) {
                const std::size_t duckLength = bedDucking ? voice.underBed->size() : 0;
                for (std::size_t j = first, end = std::min(last, music.size()); j < end; ++j) {
                    mix[j] +=
                        music[j] * (j < duckLength ? bedDucking->gain(voice.underBed->levels()[j]) : 1.0f);
                }
            }
            if (clicks) {
                std::vector<float> tick(last - first);
                clicks->render(static_cast<std::int64_t>(first), tick);
                for (std::size_t j = first; j < last; ++j) {
                    mix[j] += tick[j - first];
                }
            }
            float p = 0;
            for (std::size_t j = first; j < last; ++j) {
                if (settings.normalize) {
                    p = std::max(p, std::fabs(mix[j]));
                } else {
                    mix[j] = std::clamp(mix[j], -1.0f, 1.0f);
                }
            }
            peaks[block] = p;
        });
        system = {};
        voice = {};
        music = {};

        if (settings.normalize) {
            float p = 0;
            for (const float q : peaks) {
                p = std::max(p, q);
            }
            const float g = DSP::normalizingGain(p, 0.89f, 20.0f);
            if (g != 1.0f) {
                BlockPipeline::forEach(mixBlocks, threads, [&](std::size_t block) {
                    for (std::size_t j = block * blockSize, end = std::min(mixLength, j + blockSize); j < end;
                         ++j) {
                        mix[j] *= g;
                    }
                });
            }
        }
        checkHalt(halted);

        write(mix, to, stop);
        return {to, static_cast<double>(mix.size()) / sampleRate};
    } catch (const MediaError& error) {
        // A cancellation before writing leaves the destination as one while writing does.
        if (error.isCancelled() && stop.stop_requested()) {
            std::error_code ignored;
            std::filesystem::remove(to, ignored);
        }
        throw;
    }
}

} // namespace ostraline
