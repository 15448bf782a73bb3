#pragma once
// The screen recorder of an X11 desktop: MIT-SHM grabs of the first monitor at the configured
// rate (the pointer is never in the picture), system audio from the default sink's monitor and
// the microphone from the default source through PulseAudio, and input telemetry from the
// InputMonitor, all stamped on CLOCK_MONOTONIC with zero at the first written frame. The movie is
// QuickTime: the video track, then system audio, then the microphone (AAC, 48 kHz stereo). The
// video encoders take only even sizes, so a screen of odd width or height is recorded at the
// largest even size inside it: its last column or row is left out, nothing is scaled, and the
// Recording's size is the size recorded.
//
// startCapture() and stopCapture() come from one thread at a time; telemetryAvailability() from
// any thread. Grabbing, writing and listening run on threads of the capturer's own.

#include "capture/AudioSource.hpp"
#include "capture/CaptureError.hpp"
#include "capture/ScreenCapturer.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostraline {

class X11ScreenCapturer : public ScreenCapturer {
public:
    // Frame and audio counts of the last finished recording.
    struct Statistics {
        std::int64_t framesExpected = 0; // ticks of the frame clock while recording
        std::int64_t framesWritten = 0;
        std::int64_t framesDropped = 0; // ticks with no frame in the movie
        // Seconds of silence that ended each audio track because its source had not delivered up
        // to the last frame; a measure of audio lagging the video.
        PerAudioSource<double> audioShortfall;
        // Seconds by which each source's samples arrived later than their sample-count times at
        // the end of the recording, and how many gaps replaced data the sound server lost.
        PerAudioSource<double> audioDrift;
        PerAudioSource<int> audioGaps;
    };

    // Records the named display, or $DISPLAY when the name is empty.
    explicit X11ScreenCapturer(std::string displayName = {});
    // A recording still running is stopped and its movie finished.
    ~X11ScreenCapturer() override;
    X11ScreenCapturer(const X11ScreenCapturer&) = delete;
    X11ScreenCapturer& operator=(const X11ScreenCapturer&) = delete;

    // full when the X server offers RECORD (every input event), else positionOnly.
    TelemetryAvailability telemetryAvailability() const override;

    // Fails with alreadyRecording while recording; noDisplayAvailable without an X server;
    // captureUnavailable when the screen cannot be grabbed; microphoneDenied when the sound server
    // refuses the microphone; writerFailed when the movie cannot be made. Without a sound server,
    // or with an audio source that cannot be opened, the recording goes on without that track:
    // the Recording's audio flags are the sources asked for, the movie's audio tracks the ones
    // written.
    void startCapture(const CaptureConfiguration& configuration) override;
    // Fails with notRecording when idle. Whatever happens, the capturer is idle afterwards:
    // listening stops and the movie is finished as far as it can be. writerFailed when finishing
    // fails; captureUnavailable when the screen stream died before any frame was written.
    Recording stopCapture() override;

    // Called on a capture thread, once per cause, when the screen, an audio stream or the writer
    // fails while recording (the recording keeps what it has). Set before starting. The handler
    // must return quickly and must not stop the recording itself: it hands the news to the
    // caller's own thread, which then calls stopCapture().
    void setInterruptionHandler(std::function<void(const CaptureError&)> handler);

    const Statistics& lastStatistics() const { return statistics_; }

private:
    struct Session;
    std::string displayName_;
    std::function<void(const CaptureError&)> onInterruption_;
    std::unique_ptr<Session> session_; // stream, sink and monitor of the current recording
    std::optional<CaptureConfiguration> configuration_;
    Size recordedSize_; // the configured size, each odd whole side made even
    Statistics statistics_;
};

} // namespace ostraline
