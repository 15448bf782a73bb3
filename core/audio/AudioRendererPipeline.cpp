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

// Asks the jobs to stop when the mix is left early, so that dropping their futures (which waits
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

// The large buffers, made ready on threads of their own while decoding runs.
struct FreshBuffers {
    std::future<std::vector<double>> systemLevels;
    std::future<std::vector<double>> bedLevels;
    std::future<std::vector<float>> filtered;
    std::future<std::vector<double>> envelopes;
};

} // namespace

// The stages of render over what they share: the source, the settings and the token that stops
// them all. Each stage is a member function; run() strings them together.
class AudioRenderer::Mixdown {
public:
    Mixdown(const AudioRenderer& renderer, const Source& source, std::size_t tracks,
            const AudioSettings& settings, const std::vector<double>& clickTimes,
            const std::optional<TimeMap>& trim, std::stop_token halted)
        : renderer_(renderer)
        , source_(source)
        , settings_(settings)
        , clickTimes_(clickTimes)
        , trim_(trim)
        , halted_(std::move(halted))
        , threads_(BlockPipeline::machineThreads()) {
        // System audio first, the microphone second; a single track is the voice only while the
        // voice clean-up is on.
        enhance_ = settings.enhanceVoice;
        if (tracks >= 2 || !enhance_) systemTrack_ = 0;
        if (tracks >= 2) {
            voiceTrack_ = 1;
        } else if (enhance_) {
            voiceTrack_ = 0;
        }
        duckBed_ = settings.music && settings.music->duckUnderVoice > 0;
        // The lengths the tracks state, for making the large buffers ready while decoding runs.
        for (const auto track : {systemTrack_, voiceTrack_}) {
            if (track) expected_ = std::max(expected_, statedLength(source, *track));
        }
    }

    // The finished mix and the gain that normalises it as it is written. The tracks it was made of
    // are let go meanwhile, on a thread of their own: `released` waits for that.
    struct Mix {
        std::vector<float> samples;
        float gain = 1.0f;
        std::future<void> released;
    };
    // `halt` is the source of the token the stages watch; it is asked to stop once the mix is made
    // or given up.
    Mix run(std::stop_source& halt);

private:
    class VoiceSteps;
    // Where the stretches that the mix keeps lie in the padded tracks, and where each starts in the mix.
    struct Cuts {
        std::vector<SampleRange> kept;
        std::vector<std::size_t> starts;
        std::size_t mixLength = 0;
    };
    // What is laid over the voice and system audio once they are cut.
    struct Overlay {
        std::vector<float> music;
        std::optional<DSP::DuckingCurve> bedDucking;
        std::optional<DSP::ClickTrack> clicks;
    };

    FreshBuffers prepareBuffers() const;
    std::vector<float> decodeSystem() const;
    CleanVoice cleanVoice(FreshBuffers& buffers) const;
    std::pair<std::vector<float>, double> decodeVoice(FreshBuffers& buffers) const;
    void padAnalyses(CleanVoice& voice, std::size_t voiceLength, std::size_t length) const;
    Cuts cutsOf(std::int64_t paddedLength) const;
    std::vector<float> sumTracks(std::vector<float>& system, CleanVoice& voice,
                                 const std::optional<DSP::DuckingCurve>& systemDucking,
                                 const Cuts& cuts) const;
    static void closeCuts(std::vector<float>& mix, const Cuts& cuts);
    float layOver(std::vector<float>& mix, const Overlay& overlay, const CleanVoice& voice) const;

    const AudioRenderer& renderer_;
    const Source& source_;
    const AudioSettings& settings_;
    const std::vector<double>& clickTimes_;
    const std::optional<TimeMap>& trim_;
    const std::stop_token halted_;
    const unsigned threads_;
    bool enhance_ = false;
    bool duckBed_ = false;
    std::optional<std::size_t> systemTrack_;
    std::optional<std::size_t> voiceTrack_;
    std::size_t expected_ = 0;
};

// The voice's clean-up and its analyses for ducking as steps over its blocks, each on threads of its
// own: the filters in order, the compressor's gains, the envelope for ducking and the count of its
// levels, and the bed's analysis over the trimmed voice.
class AudioRenderer::Mixdown::VoiceSteps {
public:
    VoiceSteps(const Mixdown& mixdown, CleanVoice& voice, double floor, FreshBuffers& buffers)
        : voice_(voice)
        , halted_(mixdown.halted_)
        , x_(voice.samples.data())
        , n_(voice.samples.size())
        , denoiser_(
              mixdown.enhance_ && mixdown.settings_.noiseReduction > 0 ? floor : 0,
              mixdown.enhance_ && mixdown.settings_.noiseReduction > 0 ? mixdown.settings_.noiseReduction : 0,
              sampleRate)
        , presence_(mixdown.enhance_ && mixdown.settings_.presence > 0)
        , peaking_(Biquad::peaking(3000, 0.9, presence_ ? 6 * mixdown.settings_.presence : 0, sampleRate))
        , compressor_(mixdown.enhance_ ? mixdown.settings_.compression : 0, sampleRate)
        , compressorGains_(compressor_)
        , gain_(mixdown.settings_.voiceGain != 1)
        , voiceGain_(static_cast<float>(mixdown.settings_.voiceGain)) {
        if (mixdown.settings_.ducking > 0) {
            voice.underVoice.emplace(sampleRate, buffers.systemLevels.get());
        }
        if (mixdown.duckBed_) {
            voice.underBed.emplace(sampleRate, buffers.bedLevels.get());
            // Here an identity trim applies too. The end is clamped once the padded length is known.
            constexpr std::int64_t open = std::numeric_limits<std::int64_t>::max();
            bedRanges_ = mixdown.trim_ ? keptSamples(*mixdown.trim_, open, sampleRate)
                                       : std::vector<SampleRange>{{0, open}};
        }
        // blocksInFlight slots of blockSize.
        envelopes_ = buffers.envelopes.get();
        envelopes_.resize(compressor_.active() ? blocksInFlight * blockSize : 0);
    }

    void run() {
        std::vector<BlockPipeline::Step> steps;
        if (denoiser_.active() || presence_ || compressor_.active())
            steps.push_back({[this](std::size_t block) { clean(block); }, 1});
        if (compressor_.active() || gain_)
            steps.push_back({[this](std::size_t block) { compress(block); }, compressorThreads});
        if (voice_.underVoice) {
            voice_.underVoice->prepare(n_);
            // The envelope on one thread, counting its levels on the next.
            steps.push_back({[this](std::size_t block) { follow(block); }, 1});
            steps.push_back({[this](std::size_t block) { measure(block); }, 1});
        }
        if (voice_.underBed) steps.push_back({[this](std::size_t block) { analyseForBed(block); }, 1});
        BlockPipeline::run(blocksOf(n_), steps, blocksInFlight);
    }

private:
    std::span<float> blockOf(std::size_t block) const {
        const std::size_t from = block * blockSize;
        return {x_ + from, std::min(n_, from + blockSize) - from};
    }

    double* envelopesOf(std::size_t block) { return envelopes_.data() + block % blocksInFlight * blockSize; }

    // Each step works on copies of its filters, so that their state stays in registers rather than
    // being stored and read back around every store of a sample.
    void clean(std::size_t block) {
        throwIfCancelled(halted_);
        DSP::Denoiser d = denoiser_;
        Biquad p = peaking_;
        DSP::Compressor c = compressor_;
        const bool presence = presence_;
        double* e = c.active() ? envelopesOf(block) : nullptr;
        for (float& sample : blockOf(block)) {
            float s = sample;
            if (d.active()) s = d.step(s);
            if (presence) s = static_cast<float>(p.process(static_cast<double>(s)));
            if (e) *e++ = c.envelope(s);
            sample = s;
        }
        denoiser_ = d;
        peaking_ = p;
        compressor_ = c;
    }

    void compress(std::size_t block) {
        throwIfCancelled(halted_);
        const DSP::Compressor c = compressorGains_;
        const bool gain = gain_;
        const float voiceGain = voiceGain_;
        const double* e = c.active() ? envelopesOf(block) : nullptr;
        for (float& sample : blockOf(block)) {
            float s = sample;
            if (e) s = c.apply(s, *e++);
            if (gain) s *= voiceGain;
            sample = s;
        }
    }

    void follow(std::size_t block) {
        throwIfCancelled(halted_);
        voice_.underVoice->follow(blockOf(block));
    }

    void measure(std::size_t block) {
        throwIfCancelled(halted_);
        voice_.underVoice->measure(blockOf(block), block * blockSize);
    }

    void analyseForBed(std::size_t block) {
        throwIfCancelled(halted_);
        const auto span = blockOf(block);
        const auto from = static_cast<std::int64_t>(span.data() - x_);
        const auto to = from + static_cast<std::int64_t>(span.size());
        while (bedRange_ < bedRanges_.size() && bedRanges_[bedRange_].to <= from) {
            ++bedRange_;
        }
        for (std::size_t r = bedRange_; r < bedRanges_.size() && bedRanges_[r].from < to; ++r) {
            const std::int64_t a = std::max(bedRanges_[r].from, from);
            const std::int64_t b = std::min(bedRanges_[r].to, to);
            if (a < b) {
                voice_.underBed->add(std::span<const float>(x_ + a, static_cast<std::size_t>(b - a)));
            }
        }
    }

    CleanVoice& voice_;
    const std::stop_token halted_;
    float* const x_;
    const std::size_t n_;
    DSP::Denoiser denoiser_;
    const bool presence_;
    Biquad peaking_;
    DSP::Compressor compressor_;            // the envelope's state, carried from block to block
    const DSP::Compressor compressorGains_; // as it starts, for the gains of any block
    const bool gain_;
    const float voiceGain_;
    std::vector<SampleRange> bedRanges_;
    std::size_t bedRange_ = 0; // the first of bedRanges_ not yet behind the blocks
    std::vector<double> envelopes_;
};

FreshBuffers AudioRenderer::Mixdown::prepareBuffers() const {
    FreshBuffers buffers;
    buffers.systemLevels = std::async(std::launch::async, [this] {
        return voiceTrack_ && settings_.ducking > 0 ? touched<double>(expected_) : std::vector<double>{};
    });
    buffers.bedLevels = std::async(std::launch::async, [this] {
        return voiceTrack_ && duckBed_ ? touched<double>(expected_) : std::vector<double>{};
    });
    buffers.filtered = std::async(std::launch::async, [this] {
        return voiceTrack_ && enhance_ ? touched<float>(expected_) : std::vector<float>{};
    });
    buffers.envelopes = std::async(std::launch::async, [this] {
        return voiceTrack_ && enhance_ && settings_.compression > 0
                   ? touched<double>(blocksInFlight * blockSize)
                   : std::vector<double>{};
    });
    return buffers;
}

std::vector<float> AudioRenderer::Mixdown::decodeSystem() const {
    std::vector<float> system;
    if (systemTrack_) {
        system = renderer_.decodeAudioTrack(source_, *systemTrack_, halted_);
    }
    if (settings_.systemGain != 1 && !system.empty()) {
        const auto g = static_cast<float>(settings_.systemGain);
        for (float& s : system) {
            s *= g;
        }
    }
    return system;
}

// The voice track, and the noise floor of its high-passed samples when it is to be cleaned up: then
// it goes straight from the decoder to the high-pass filter.
std::pair<std::vector<float>, double> AudioRenderer::Mixdown::decodeVoice(FreshBuffers& buffers) const {
    if (!enhance_) {
        return {renderer_.decodeAudioTrack(source_, *voiceTrack_, halted_), 0.0};
    }
    HighPassFollower highPass(buffers.filtered.get());
    const std::size_t kept = renderer_.streamAudioTrack(
        source_, *voiceTrack_, [&](std::span<const float> samples) { highPass.hand(samples); }, halted_);
    return highPass.finish(kept);
}

CleanVoice AudioRenderer::Mixdown::cleanVoice(FreshBuffers& buffers) const {
    CleanVoice voice;
    if (!voiceTrack_) {
        return voice;
    }
    double floor = 0;
    std::tie(voice.samples, floor) = decodeVoice(buffers);
    if (!voice.samples.empty()) {
        VoiceSteps(*this, voice, floor, buffers).run();
    }
    return voice;
}

// The voice is padded with silence to the length of the mix; so are its analyses.
void AudioRenderer::Mixdown::padAnalyses(CleanVoice& voice, std::size_t voiceLength,
                                         std::size_t length) const {
    if (voice.underVoice) {
        voice.underVoice->addSilence(length - voiceLength);
    }
    if (voice.underBed) {
        const auto paddedLength = static_cast<std::int64_t>(length);
        const auto ranges = trim_ ? keptSamples(*trim_, paddedLength, sampleRate)
                                  : std::vector<SampleRange>{{0, paddedLength}};
        for (const auto& [a, b] : ranges) {
            const std::int64_t from = std::max(a, static_cast<std::int64_t>(voiceLength));
            if (from < b) {
                voice.underBed->addSilence(static_cast<std::size_t>(b - from));
            }
        }
    }
}

AudioRenderer::Mixdown::Cuts AudioRenderer::Mixdown::cutsOf(std::int64_t paddedLength) const {
    Cuts cuts;
    if (trim_ && !trim_->isIdentity()) {
        for (const auto& range : keptSamples(*trim_, paddedLength, sampleRate)) {
            if (range.from < range.to) cuts.kept.push_back(range);
        }
    } else {
        cuts.kept.push_back({0, paddedLength});
    }
    for (const auto& [a, b] : cuts.kept) {
        cuts.starts.push_back(cuts.mixLength);
        cuts.mixLength += static_cast<std::size_t>(b - a);
    }
    return cuts;
}

// Ducked system audio plus voice, formed in place in the longer of the two buffers (the other is
// padded with silence), over the stretches the mix keeps; returns that buffer.
std::vector<float> AudioRenderer::Mixdown::sumTracks(std::vector<float>& system, CleanVoice& voice,
                                                     const std::optional<DSP::DuckingCurve>& systemDucking,
                                                     const Cuts& cuts) const {
    const std::size_t systemLength = system.size();
    const std::size_t voiceLength = voice.samples.size();
    const std::size_t length = std::max(systemLength, voiceLength);
    const auto paddedLength = static_cast<std::int64_t>(length);
    std::vector<float>& sum = systemLength == length ? system : voice.samples;
    const auto systemLevels = voice.underVoice ? voice.underVoice->levels() : std::span<const double>();
    const auto& kept = cuts.kept;
    BlockPipeline::forEach(blocksOf(length), threads_, [&](std::size_t block) {
        throwIfCancelled(halted_);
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
    return std::move(sum);
}

// The cuts: the kept stretches moved together in order, each to where it starts in the mix, which is
// never after where it was.
void AudioRenderer::Mixdown::closeCuts(std::vector<float>& mix, const Cuts& cuts) {
    for (std::size_t r = 0; r < cuts.kept.size(); ++r) {
        const auto from = static_cast<std::size_t>(cuts.kept[r].from);
        if (cuts.starts[r] != from) {
            std::memmove(mix.data() + cuts.starts[r], mix.data() + from,
                         static_cast<std::size_t>(cuts.kept[r].to - cuts.kept[r].from) * sizeof(float));
        }
    }
    mix.resize(cuts.mixLength);
}

// The bed and the clicks, then clamped or measured for normalising; returns the peak when
// normalising, else 0.
float AudioRenderer::Mixdown::layOver(std::vector<float>& mix, const Overlay& overlay,
                                      const CleanVoice& voice) const {
    const std::size_t mixLength = mix.size();
    const std::size_t mixBlocks = blocksOf(mixLength);
    std::vector<float> peaks(mixBlocks, 0.0f);
    const auto& music = overlay.music;
    const auto& bedDucking = overlay.bedDucking;
    const auto bedLevels = bedDucking ? voice.underBed->levels() : std::span<const double>();
    BlockPipeline::forEach(mixBlocks, threads_, [&](std::size_t block) {
        throwIfCancelled(halted_);
        const std::size_t first = block * blockSize;
        const std::size_t last = std::min(mixLength, first + blockSize);
        if (!music.empty()) {
            for (std::size_t j = first, end = std::min(last, music.size()); j < end; ++j) {
                mix[j] += music[j] * (j < bedLevels.size() ? bedDucking->gain(bedLevels[j]) : 1.0f);
            }
        }
        if (overlay.clicks) {
            std::vector<float> tick(last - first);
            overlay.clicks->render(static_cast<std::int64_t>(first), tick);
            for (std::size_t j = first; j < last; ++j) {
                mix[j] += tick[j - first];
            }
        }
        float p = 0;
        for (std::size_t j = first; j < last; ++j) {
            if (settings_.normalize) {
                p = std::max(p, std::fabs(mix[j]));
            } else {
                mix[j] = std::clamp(mix[j], -1.0f, 1.0f);
            }
        }
        peaks[block] = p;
    });
    float peak = 0;
    for (const float p : peaks) {
        peak = std::max(peak, p);
    }
    return peak;
}

AudioRenderer::Mixdown::Mix AudioRenderer::Mixdown::run(std::stop_source& halt) {
    FreshBuffers buffers = prepareBuffers();
    auto systemJob = std::async(std::launch::async, [this] { return decodeSystem(); });
    auto musicJob = std::async(std::launch::async, [this] {
        return settings_.music ? renderer_.decodeMusic(*settings_.music, halted_) : std::vector<float>{};
    });
    auto voiceJob = std::async(std::launch::async, [this, &buffers] { return cleanVoice(buffers); });
    const HaltOnExit haltOnExit{halt};

    std::vector<float> system = systemJob.get();
    CleanVoice voice = voiceJob.get();
    const std::size_t voiceLength = voice.samples.size();
    const std::size_t length = std::max(system.size(), voiceLength);
    if (length == 0) {
        throw RenderError(RenderError::Kind::noAudioTracks);
    }
    padAnalyses(voice, voiceLength, length);
    const Cuts cuts = cutsOf(static_cast<std::int64_t>(length));

    std::optional<DSP::DuckingCurve> systemDucking;
    if (voice.underVoice) {
        systemDucking = voice.underVoice->curve(settings_.ducking, threads_);
    }
    Overlay overlay;
    // An empty mix does not even open the music file.
    if (settings_.music && cuts.mixLength >= 1) {
        overlay.music =
            shapeMusic(*settings_.music, musicJob.get(), static_cast<std::int64_t>(cuts.mixLength));
        if (!overlay.music.empty() && voice.underBed && voice.underBed->size() > 0) {
            overlay.bedDucking = voice.underBed->curve(settings_.music->duckUnderVoice, threads_);
        }
    }
    if (settings_.clickSounds && !clickTimes_.empty()) {
        overlay.clicks.emplace(clickTimes_, static_cast<std::int64_t>(cuts.mixLength), sampleRate,
                               settings_.clickGain);
    }

    Mix mix;
    mix.samples = sumTracks(system, voice, systemDucking, cuts);
    closeCuts(mix.samples, cuts);
    const float peak = layOver(mix.samples, overlay, voice);
    mix.released = std::async(std::launch::async, [system = std::move(system), voice = std::move(voice),
                                                   music = std::move(overlay.music)]() mutable {
        const auto dropped = std::make_tuple(std::move(system), std::move(voice), std::move(music));
    });
    // Normalised as it is handed to the writer, saving a pass over the mix.
    if (settings_.normalize) {
        mix.gain = DSP::normalizingGain(peak, 0.89f, 20.0f);
    }
    throwIfCancelled(halted_);
    return mix;
}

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
    try {
        Mixdown::Mix mix =
            Mixdown(*this, *opened, tracks, settings, clickTimes, trim, halt.get_token()).run(halt);
        write(mix.samples, mix.gain, to, stop);
        return {to, static_cast<double>(mix.samples.size()) / sampleRate};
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
