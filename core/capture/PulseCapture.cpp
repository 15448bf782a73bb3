#include "capture/PulseCapture.hpp"

#include "capture/CaptureError.hpp"
#include "capture/MonotonicClock.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <pulse/pulseaudio.h>
#include <vector>

namespace ostraline {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
constexpr std::size_t frameBytes = sizeof(float) * PulseCapture::channels;
// The first buffers place the stream (about 0.2 s); their samples are handed out once it is placed.
constexpr int settleBuffers = 20;
// Buffers over which the drift is measured (about a second's worth).
constexpr int driftWindow = 100;

std::int64_t framesToNanoseconds(std::int64_t frames) {
    return frames * nanosecondsPerSecond / PulseCapture::sampleRate;
}

// Holds the threaded main loop's lock for a scope.
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* loop)
        : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(loop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

} // namespace

struct PulseCapture::Impl {
    SampleHandler onSamples;
    FailureHandler onFailure;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    struct Stream {
        Impl* owner = nullptr;
        AudioSource source = AudioSource::systemAudio;
        pa_stream* stream = nullptr;
        std::atomic<bool> ready{false}; // read by waiters without the main loop's lock
        bool closing = false;
        bool anchored = false;
        std::int64_t anchor = 0; // CLOCK_MONOTONIC time of sample 0
        std::int64_t frames = 0; // samples (per channel) delivered or skipped so far
        std::atomic<std::int64_t> deliveredUntil{0};
        int settling = 0; // buffers seen while the anchor settles
        // Arrival time less sample-count time: the smallest over a window of buffers.
        std::atomic<double> drift{0};
        std::int64_t windowMinimum = std::numeric_limits<std::int64_t>::max();
        int windowCount = 0;
        std::optional<std::int64_t> baselineLag;
        std::atomic<int> gaps{0};
        bool overflowed = false;
        std::vector<float> scratch;
        // Runs of samples that came while the stream was being placed, each with the sample count
        // of its first sample.
        std::vector<std::pair<std::int64_t, std::vector<float>>> held;
    };
    std::array<Stream, 2> streams;

    // Waiters for samples sleep on `progress`; the main loop wakes them when a stream delivers,
    // fails or closes.
    mutable std::mutex progressLock;
    mutable std::condition_variable progress;

    Stream& streamOf(AudioSource source) { return streams[static_cast<std::size_t>(source)]; }
    const Stream& streamOf(AudioSource source) const { return streams[static_cast<std::size_t>(source)]; }

    void announceProgress() const {
        // Taken and let go so that a waiter between its check and its sleep cannot miss the news.
        { const std::lock_guard guard(progressLock); }
        progress.notify_all();
    }

    // Waits until `done()` holds for every stream that is ready, or the CLOCK_MONOTONIC deadline.
    template <typename Done> void waitForStreams(Done done, std::int64_t deadline) const {
        const auto everyStream = [&] {
            return std::all_of(streams.begin(), streams.end(),
                               [&](const Stream& stream) { return !stream.ready.load() || done(stream); });
        };
        std::unique_lock lock(progressLock);
        const auto left =
            std::chrono::nanoseconds(std::max<std::int64_t>(0, deadline - monotonicNanoseconds()));
        progress.wait_until(lock, std::chrono::steady_clock::now() + left, everyStream);
    }

    static void contextState(pa_context*, void* data) {
        pa_threaded_mainloop_signal(static_cast<Impl*>(data)->loop, 0);
    }

    static void streamState(pa_stream* s, void* data) {
        auto* stream = static_cast<Stream*>(data);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_READY) stream->ready = true;
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && stream->ready &&
            !stream->closing && stream->owner->onFailure) {
            stream->ready = false;
            stream->owner->onFailure(stream->source, pa_strerror(pa_context_errno(stream->owner->context)));
        }
        pa_threaded_mainloop_signal(stream->owner->loop, 0);
        stream->owner->announceProgress();
    }

    static void streamRead(pa_stream* s, std::size_t, void* data) {
        auto* stream = static_cast<Stream*>(data);
        Impl* self = stream->owner;
        while (pa_stream_readable_size(s) > 0) {
            const void* bytes = nullptr;
            std::size_t length = 0;
            if (pa_stream_peek(s, &bytes, &length) != 0 || length == 0) return;
            const std::int64_t now = monotonicNanoseconds();
            const auto count = static_cast<std::int64_t>(length / frameBytes);
            // The latest time sample 0 can lie at, by this buffer: its last sample was captured
            // before it arrived. The least of these over many buffers is close to the truth
            // (the server's latency figures are not: they are off by a third of a second at times).
            const std::int64_t offset = now - framesToNanoseconds(stream->frames + count);
            if (!stream->anchored) {
                stream->anchor = offset;
                stream->anchored = true;
            }
            if (stream->settling < settleBuffers) {
                stream->anchor = std::min(stream->anchor, offset);
                ++stream->settling;
            } else if (stream->overflowed) {
                // The server dropped data: move on to where the samples really are, leaving a gap.
                stream->overflowed = false;
                stream->anchor = offset;
                stream->baselineLag.reset();
                ++stream->gaps;
            }
            const bool settled = stream->settling >= settleBuffers;
            const bool wanted = bytes != nullptr && count > 0 && !stream->closing && self->onSamples;
            if (!settled) {
                // A source that delivers only once something sounds (a virtual source over an
                // idle sink) is placed by the first samples of that sound: they are kept, not lost.
                if (wanted) {
                    const auto* samples = static_cast<const float*>(bytes);
                    stream->held.emplace_back(stream->frames,
                                              std::vector<float>(samples, samples + count * channels));
                }
            } else {
                for (const auto& [frame, samples] : stream->held)
                    if (!stream->closing && self->onSamples)
                        self->onSamples(stream->source, samples, stream->anchor + framesToNanoseconds(frame));
                stream->held.clear();
                if (wanted) {
                    stream->scratch.resize(static_cast<std::size_t>(count) * channels);
                    std::memcpy(stream->scratch.data(), bytes, stream->scratch.size() * sizeof(float));
                    self->onSamples(stream->source, stream->scratch,
                                    stream->anchor + framesToNanoseconds(stream->frames));
                }
            }
            // A hole (no data) counts as time passed: the writer fills it with silence.
            stream->frames += count;
            if (settled) {
                stream->deliveredUntil = stream->anchor + framesToNanoseconds(stream->frames);
                // How far the newest sample's time trails its arrival; against the first window,
                // the drift of the sound server's clock from ours.
                stream->windowMinimum = std::min(stream->windowMinimum, now - stream->deliveredUntil.load());
                if (++stream->windowCount == driftWindow) {
                    if (!stream->baselineLag) stream->baselineLag = stream->windowMinimum;
                    stream->drift = static_cast<double>(stream->windowMinimum - *stream->baselineLag) / 1e9;
                    stream->windowMinimum = std::numeric_limits<std::int64_t>::max();
                    stream->windowCount = 0;
                }
                self->announceProgress();
            }
            pa_stream_drop(s);
        }
    }

    static void streamOverflow(pa_stream*, void* data) { static_cast<Stream*>(data)->overflowed = true; }

    [[noreturn]] void fail(const std::string& what, int error) {
        throw CaptureError(CaptureError::Kind::captureUnavailable, what + ": " + pa_strerror(error));
    }

    void release() {
        if (loop != nullptr) pa_threaded_mainloop_stop(loop);
        for (Stream& stream : streams)
            if (stream.stream != nullptr) {
                pa_stream_unref(stream.stream);
                stream.stream = nullptr;
            }
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        if (loop != nullptr) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
    }
};

PulseCapture::PulseCapture(SampleHandler onSamples, FailureHandler onFailure)
    : impl_(std::make_unique<Impl>()) {
    impl_->onSamples = std::move(onSamples);
    impl_->onFailure = std::move(onFailure);
    for (const AudioSource source : audioSources) {
        impl_->streamOf(source).owner = impl_.get();
        impl_->streamOf(source).source = source;
    }
    impl_->loop = pa_threaded_mainloop_new();
    if (impl_->loop == nullptr)
        throw CaptureError(CaptureError::Kind::captureUnavailable, "PulseAudio: cannot create a main loop");
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ostraline");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
    impl_->context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(impl_->loop), "Ostraline", properties);
    pa_proplist_free(properties);
    if (impl_->context == nullptr) {
        impl_->release();
        throw CaptureError(CaptureError::Kind::captureUnavailable, "PulseAudio: cannot create a context");
    }
    pa_context_set_state_callback(impl_->context, &Impl::contextState, impl_.get());
    if (pa_context_connect(impl_->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        const int error = pa_context_errno(impl_->context);
        impl_->release();
        impl_->fail("PulseAudio", error);
    }
    if (pa_threaded_mainloop_start(impl_->loop) < 0) {
        impl_->release();
        throw CaptureError(CaptureError::Kind::captureUnavailable, "PulseAudio: cannot start its main loop");
    }
    int error = 0;
    {
        MainloopLock lock(impl_->loop);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(impl_->context);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                error = pa_context_errno(impl_->context);
                break;
            }
            pa_threaded_mainloop_wait(impl_->loop);
        }
    }
    if (error != 0) {
        impl_->release();
        impl_->fail("PulseAudio", error);
    }
}

PulseCapture::~PulseCapture() {
    close();
    impl_->release();
}

void PulseCapture::open(AudioSource source) {
    Impl::Stream& stream = impl_->streamOf(source);
    if (stream.stream != nullptr) return;
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, sampleRate, channels};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // Small fragments keep an idle monitor from delivering in bursts.
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &sampleSpec));
    const char* device = source == AudioSource::systemAudio ? "@DEFAULT_MONITOR@" : nullptr;
    const char* name = source == AudioSource::systemAudio ? "System audio" : "Microphone";
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    int error = 0;
    {
        MainloopLock lock(impl_->loop);
        stream.ready = false;
        stream.closing = false;
        stream.anchored = false;
        stream.frames = 0;
        stream.deliveredUntil = 0;
        stream.drift = 0;
        stream.settling = 0;
        stream.held.clear();
        stream.windowMinimum = std::numeric_limits<std::int64_t>::max();
        stream.windowCount = 0;
        stream.baselineLag.reset();
        stream.gaps = 0;
        stream.overflowed = false;
        stream.stream = pa_stream_new(impl_->context, name, &sampleSpec, nullptr);
        if (stream.stream == nullptr) {
            error = pa_context_errno(impl_->context);
        } else {
            pa_stream_set_state_callback(stream.stream, &Impl::streamState, &stream);
            pa_stream_set_read_callback(stream.stream, &Impl::streamRead, &stream);
            pa_stream_set_overflow_callback(stream.stream, &Impl::streamOverflow, &stream);
            if (pa_stream_connect_record(stream.stream, device, &attributes, flags) < 0) {
                error = pa_context_errno(impl_->context);
            } else {
                for (;;) {
                    const pa_stream_state_t state = pa_stream_get_state(stream.stream);
                    if (state == PA_STREAM_READY) break;
                    if (!PA_STREAM_IS_GOOD(state)) {
                        error = pa_context_errno(impl_->context);
                        break;
                    }
                    pa_threaded_mainloop_wait(impl_->loop);
                }
            }
            if (error != 0) {
                stream.closing = true;
                pa_stream_set_state_callback(stream.stream, nullptr, nullptr);
                pa_stream_set_read_callback(stream.stream, nullptr, nullptr);
                pa_stream_set_overflow_callback(stream.stream, nullptr, nullptr);
                pa_stream_disconnect(stream.stream);
                pa_stream_unref(stream.stream);
                stream.stream = nullptr;
            }
        }
    }
    if (error == PA_ERR_ACCESS && source == AudioSource::microphone)
        throw CaptureError(CaptureError::Kind::microphoneDenied);
    if (error != 0)
        impl_->fail(std::string("PulseAudio ") +
                        (source == AudioSource::systemAudio ? "system audio" : "microphone"),
                    error);
}

void PulseCapture::waitForSamples(std::int64_t limit) const {
    impl_->waitForStreams([](const Impl::Stream& stream) { return stream.deliveredUntil.load() != 0; },
                          monotonicNanoseconds() + limit);
}

void PulseCapture::waitForDelivery(std::int64_t until, std::int64_t deadline) const {
    impl_->waitForStreams(
        [until](const Impl::Stream& stream) { return stream.deliveredUntil.load() >= until; }, deadline);
}

double PulseCapture::drift(AudioSource source) const {
    return impl_->streamOf(source).drift.load();
}

int PulseCapture::gaps(AudioSource source) const {
    return impl_->streamOf(source).gaps.load();
}

void PulseCapture::close() {
    if (impl_->loop == nullptr) return;
    MainloopLock lock(impl_->loop);
    for (Impl::Stream& stream : impl_->streams) {
        if (stream.stream == nullptr) continue;
        stream.closing = true;
        pa_stream_set_state_callback(stream.stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream.stream, nullptr, nullptr);
        pa_stream_set_overflow_callback(stream.stream, nullptr, nullptr);
        pa_stream_disconnect(stream.stream);
        pa_stream_unref(stream.stream);
        stream.stream = nullptr;
        stream.ready = false;
        stream.held.clear();
    }
    impl_->announceProgress();
}

} // namespace ostraline
