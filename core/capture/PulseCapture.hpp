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

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace ostraline {

class PulseCapture {
public:
    enum class Source { systemAudio, microphone };
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    // Samples of one source, with the CLOCK_MONOTONIC time of the first one in nanoseconds.
    using SampleHandler = std::function<void(Source, std::span<const float>, std::int64_t firstSampleTime)>;
    // A stream that failed while capturing, with the server's description.
    using FailureHandler = std::function<void(Source, const std::string&)>;

    // Connects to the default sound server. Throws CaptureError::captureUnavailable when there is
    // none or it refuses the connection.
    PulseCapture(SampleHandler onSamples, FailureHandler onFailure);
    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Opens the capture stream of a source and returns once the server has set it up. Throws
    // CaptureError::captureUnavailable (microphoneDenied when the server refuses access to the
    // microphone) when it cannot be opened.
    void open(Source source);
    bool isOpen(Source source) const;
    // Waits until every open stream has been placed and delivers samples, or the time (ns) has
    // passed.
    void waitForSamples(std::int64_t limit) const;
    // CLOCK_MONOTONIC nanoseconds up to which a source has delivered samples (0 before any).
    std::int64_t deliveredUntil(Source source) const;
    // Seconds by which a source's sample-count time has fallen behind our clock since its first
    // second (measured over windows of buffers): the drift of the sound server's clock from ours.
    double drift(Source source) const;
    // How often data the server dropped on overflow was replaced by a gap.
    int gaps(Source source) const;
    // Closes every stream; no handler is called after it returns.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostraline
