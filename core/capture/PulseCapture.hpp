#pragma once
// Captures system audio (the monitor of the default sink) and the microphone (the default source)
// through the PulseAudio asynchronous API (also served by PipeWire's pulse server), as
// interleaved stereo 32-bit float at 48 kHz.
//
// Audio is timed by sample count: a stream is placed on CLOCK_MONOTONIC by the arrival of its
// first buffers (handed out once it is placed), every later sample follows at 1/48000 s. Holes the
// server reports advance the time, and after an overflow (the server dropped data) the stream is
// placed by arrival again, so that the writer fills both with silence. Buffers are handed out on PulseAudio's
// own thread.

#include "capture/AudioSource.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace ostraline {

class PulseCapture {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    // Samples of one source, with the CLOCK_MONOTONIC time of the first one in nanoseconds.
    using SampleHandler =
        std::function<void(AudioSource, std::span<const float>, std::int64_t firstSampleTime)>;
    // A stream that failed while capturing, with the server's description.
    using FailureHandler = std::function<void(AudioSource, const std::string&)>;

    // Connects to the default sound server. Throws CaptureError::captureUnavailable when there is
    // none or it refuses the connection.
    PulseCapture(SampleHandler onSamples, FailureHandler onFailure);
    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Opens the capture stream of a source and returns once the server has set it up. Throws
    // CaptureError::captureUnavailable (microphoneDenied when the server refuses access to the
    // microphone) when it cannot be opened.
    void open(AudioSource source);
    // Waits until every open stream has been placed and delivers samples, or the time (ns) has
    // passed. Wakes as the samples come, or when a stream fails or closes.
    void waitForSamples(std::int64_t limit) const;
    // Waits until every open stream has delivered samples up to `until` (CLOCK_MONOTONIC ns), or
    // the CLOCK_MONOTONIC `deadline` has passed. A stream that fails or closes meanwhile is no
    // longer waited for.
    void waitForDelivery(std::int64_t until, std::int64_t deadline) const;
    // Seconds by which a source's sample-count time has fallen behind our clock since its first
    // second (measured over windows of buffers): the drift of the sound server's clock from ours.
    double drift(AudioSource source) const;
    // How often data the server dropped on overflow was replaced by a gap.
    int gaps(AudioSource source) const;
    // Closes every stream; no handler is called after it returns.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostraline
