// The render chain with its stages side by side. The two tracks and the music bed decode at the same
// time, and the voice is high-passed and measured as it arrives; then it is cleaned up and analysed
// block by block, each filter on a thread of its own; then the mix is formed, cut and measured on
// every core, and the writer encodes it on every core. Every sample meets the same arithmetic in
// the same order as in renderSerially, so the two write the same file.
//
// What cannot overlap: the de-noiser needs the noise floor of the whole high-passed voice before its
// first sample, the ducking needs the percentile of the whole voice's envelope, and normalising
// needs the peak of the whole mix before the first sample is encoded.

#include "audio/AudioRenderer.hpp"
#include "audio/Biquad.hpp"
#include "audio/BlockPipeline.hpp"
#include "audio/DSPSteps.hpp"
#include "model/AudioSettings.hpp"
#include "model/OperationCancelled.hpp"
#include "model/TimeMap.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <future>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

namespace ostraline {

namespace {

// 262144 samples (5.5 s): handing a block on costs next to nothing against its work, even when
// the machine is busy and a waiting thread is slow to be woken, and the filters on their threads
// still follow close behind one another.
constexpr std::size_t blockSize = std::size_t{1} << 18;
// Voice blocks under way at once; the compressor's envelopes wait in as many slots.
constexpr std::size_t blocksInFlight = 16;
// Threads that turn envelopes into compressor gains: a power per sample costs several times the
// filters before it.
constexpr unsigned compressorThreads = 6;

std::size_t blocksOf(std::size_t count) {
    return (count + blockSize - 1) / blockSize;
}

// `count` zeros, made where it costs nothing: the kernel's first touch of fresh pages costs more
// than filling them, so it is done on a thread that has nothing else to do yet.
template <typename T> std::vector<T> touched(std::size_t count) {
    return std::vector<T>(count);
}

// High-passes the voice and gathers its noise-floor windows on a thread of its own, close behind the
// decoder: the decoder hands over what it appends, and the filtered voice builds up in a buffer of
// its own.
class HighPassFollower {
public:
    explicit HighPassFollower(std::vector<float> storage)
        : filtered_(std::move(storage)) {
        filtered_.clear();
        worker_ = std::jthread([this] { run(); });
    }
    ~HighPassFollower() { stop(); }
    HighPassFollower(const HighPassFollower&) = delete;
    HighPassFollower& operator=(const HighPassFollower&) = delete;

    void hand(std::span<const float> samples) {
        {
            std::lock_guard lock(mutex_);
            pending_.insert(pending_.end(), samples.begin(), samples.end());
            if (pending_.size() < batch) return;
        }
        ready_.notify_one();
    }

    // The high-passed voice cut to its first `count` samples, and the noise floor of those.
    std::pair<std::vector<float>, double> finish(std::size_t count) {
        stop();
        if (failure_) std::rethrow_exception(failure_);
        filtered_.resize(count);
        return {std::move(filtered_), windows_.floor(count, 0.1)};
    }

private:
    static constexpr std::size_t batch = 16384;

    void stop() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        if (worker_.joinable()) worker_.join();
    }

    void run() {
        std::vector<float> samples;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return done_ || pending_.size() >= batch; });
                if (pending_.empty()) return;
                samples.swap(pending_);
            }
            try {
                highPass_.process(samples);
                windows_.add(samples);
                filtered_.insert(filtered_.end(), samples.begin(), samples.end());
            } catch (...) {
                failure_ = std::current_exception();
                return;
            }
            samples.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<float> pending_;
    bool done_ = false;
    std::exception_ptr failure_;
    Biquad highPass_ = Biquad::highPass(85, 0.707, AudioRenderer::sampleRate);
    DSP::WindowLevels windows_{AudioRenderer::sampleRate, 0.05};
    std::vector<float> filtered_;
    std::jthread worker_;
};

// Asks the jobs to stop when the render leaves early, so that dropping their futures (which waits
// for their threads) does not wait for work nobody will use.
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
        throw RenderError(RenderError::Kind::noAudioTracks);
    }

    std::stop_source halt;
    const std::stop_callback forwardStop(stop, [&halt] { halt.request_stop(); });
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

    try {
        auto systemLevelsJob = std::async(std::launch::async, [&] {
            return voiceTrack && settings.ducking > 0 ? touched<double>(expected) : std::vector<double>{};
        });
        auto bedLevelsJob = std::async(std::launch::async, [&] {
            return voiceTrack && duckBed ? touched<double>(expected) : std::vector<double>{};
        });
        auto filteredJob = std::async(std::launch::async, [&] {
            return voiceTrack && enhance ? touched<float>(expected) : std::vector<float>{};
        });
        auto envelopesJob = std::async(std::launch::async, [&] {
            return voiceTrack && enhance && settings.compression > 0
                       ? touched<double>(blocksInFlight * blockSize)
                       : std::vector<double>{};
        });
        auto systemJob = std::async(std::launch::async, [&] {
            std::vector<float> system;
            if (systemTrack) {
                system = decodeAudioTrack(*opened, *systemTrack, halted);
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
            // To be cleaned up, the voice goes straight from the decoder to the high-pass filter.
            double floor = 0;
            if (enhance) {
                HighPassFollower highPass(filteredJob.get());
                const std::size_t kept = streamAudioTrack(
                    *opened, *voiceTrack, [&](std::span<const float> samples) { highPass.hand(samples); },
                    halted);
                std::tie(voice.samples, floor) = highPass.finish(kept);
            } else {
                voice.samples = decodeAudioTrack(*opened, *voiceTrack, halted);
            }
            const std::size_t n = voice.samples.size();
            if (n == 0) {
                return voice;
            }
            float* const x = voice.samples.data();

            const bool denoising = enhance && settings.noiseReduction > 0;
            DSP::Denoiser denoiser(denoising ? floor : 0, denoising ? settings.noiseReduction : 0,
                                   sampleRate);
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
            // blocksInFlight slots of blockSize.
            std::vector<double> envelopes = envelopesJob.get();
            envelopes.resize(compressor.active() ? blocksInFlight * blockSize : 0);
            // Each step works on copies of its filters, so that their state stays in registers
            // rather than being stored and read back around every store of a sample.
            const DSP::Compressor compressorGains = compressor;
            auto clean = [&](std::size_t block) {
                throwIfCancelled(halted);
                DSP::Denoiser d = denoiser;
                Biquad p = peaking;
                DSP::Compressor c = compressor;
                double* e = c.active() ? envelopes.data() + block % blocksInFlight * blockSize : nullptr;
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
                throwIfCancelled(halted);
                const double* e = compressorGains.active()
                                      ? envelopes.data() + block % blocksInFlight * blockSize
                                      : nullptr;
                for (float& sample : blockOf(block)) {
                    float s = sample;
                    if (e) s = compressorGains.apply(s, *e++);
                    if (gain) s *= voiceGain;
                    sample = s;
                }
            };
            // The envelope on one thread, counting its levels on the next.
            auto follow = [&](std::size_t block) {
                throwIfCancelled(halted);
                voice.underVoice->follow(blockOf(block));
            };
            auto measure = [&](std::size_t block) {
                throwIfCancelled(halted);
                voice.underVoice->measure(blockOf(block), block * blockSize);
            };
            std::size_t bedRange = 0; // the first of bedRanges not yet behind the blocks
            auto analyseForBed = [&](std::size_t block) {
                throwIfCancelled(halted);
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
            if (voice.underVoice) {
                voice.underVoice->prepare(n);
                steps.push_back({follow, 1});
                steps.push_back({measure, 1});
            }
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
            throw RenderError(RenderError::Kind::noAudioTracks);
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

        // Ducked system audio plus voice, formed in place in the longer of the two buffers (the
        // other is padded with silence), over the stretches the mix keeps.
        std::vector<float>& sum = systemLength == length ? system : voice.samples;
        const auto systemLevels = voice.underVoice ? voice.underVoice->levels() : std::span<const double>();
        BlockPipeline::forEach(blocksOf(length), threads, [&](std::size_t block) {
            throwIfCancelled(halted);
            const auto first = static_cast<std::int64_t>(block * blockSize);
            const auto last = std::min(paddedLength, first + static_cast<std::int64_t>(blockSize));
            auto range = std::lower_bound(kept.begin(), kept.end(), first,
                                          [](const SampleRange& r, std::int64_t at) { return r.to <= at; });
            for (; range != kept.end() && range->from < last; ++range) {
                const auto from = static_cast<std::size_t>(std::max(range->from, first));
                const auto to = static_cast<std::size_t>(std::min(range->to, last));
                for (std::size_t i = from; i < to; ++i) {
                    float s = i < systemLength ? system[i] : 0.0f;
                    if (systemDucking) s *= systemDucking->gain(systemLevels[i]);
                    sum[i] = s + (i < voiceLength ? voice.samples[i] : 0.0f);
                }
            }
        });
        std::vector<float> mix = std::move(sum);
        // The cuts: the kept stretches moved together in order, each to where it starts in the mix,
        // which is never after where it was.
        for (std::size_t r = 0; r < kept.size(); ++r) {
            const auto from = static_cast<std::size_t>(kept[r].from);
            if (keptStarts[r] != from) {
                std::memmove(mix.data() + keptStarts[r], mix.data() + from,
                             static_cast<std::size_t>(kept[r].to - kept[r].from) * sizeof(float));
            }
        }
        mix.resize(mixLength);

        // The bed and the clicks, then clamped or measured for normalising.
        const std::size_t mixBlocks = blocksOf(mixLength);
        std::vector<float> peaks(mixBlocks, 0.0f);
        const auto bedLevels = bedDucking ? voice.underBed->levels() : std::span<const double>();
        BlockPipeline::forEach(mixBlocks, threads, [&](std::size_t block) {
            throwIfCancelled(halted);
            const std::size_t first = block * blockSize;
            const std::size_t last = std::min(mixLength, first + blockSize);
            if (!music.empty()) {
                for (std::size_t j = first, end = std::min(last, music.size()); j < end; ++j) {
                    mix[j] += music[j] * (j < bedLevels.size() ? bedDucking->gain(bedLevels[j]) : 1.0f);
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
        // The tracks and analyses are let go on a thread of their own while the writer encodes.
        auto release = std::async(std::launch::async, [system = std::move(system), voice = std::move(voice),
                                                       music = std::move(music)]() mutable {
            const auto dropped = std::make_tuple(std::move(system), std::move(voice), std::move(music));
        });

        // Normalised as it is handed to the writer, saving a pass over the mix.
        float gain = 1.0f;
        if (settings.normalize) {
            float p = 0;
            for (const float q : peaks) {
                p = std::max(p, q);
            }
            gain = DSP::normalizingGain(p, 0.89f, 20.0f);
        }
        throwIfCancelled(halted);

        write(mix, gain, to, stop);
        return {to, static_cast<double>(mix.size()) / sampleRate};
    } catch (const OperationCancelled&) {
        // A cancellation before writing leaves the destination as one while writing does.
        if (stop.stop_requested()) {
            std::error_code ignored;
            std::filesystem::remove(to, ignored);
        }
        throw;
    }
}

} // namespace ostraline
