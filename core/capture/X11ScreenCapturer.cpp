#include "capture/X11ScreenCapturer.hpp"

#include "capture/InputMonitor.hpp"
#include "capture/MonotonicClock.hpp"
#include "capture/PulseCapture.hpp"
#include "capture/RecordingSink.hpp"
#include "capture/ScreenGrabber.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace ostraline {

namespace {

// Frames that may wait for the encoder; a tick that finds every slot taken is dropped.
constexpr int grabSlots = 8;
// How long a stop waits for the audio sources to deliver up to the last frame.
constexpr std::int64_t audioDrainLimit = 500'000'000;
// How long a start waits for the audio sources to begin delivering.
constexpr std::int64_t audioStartLimit = 1'500'000'000;

int wholePart(double value, int limit) {
    if (!std::isfinite(value) || value < 1 || value > limit) return 0;
    return static_cast<int>(value);
}

} // namespace

struct X11ScreenCapturer::Session {
    std::function<void(const CaptureError&)> onInterruption;
    std::unique_ptr<ScreenGrabber> grabber;
    std::unique_ptr<std::atomic<bool>[]> busy;
    std::unique_ptr<PulseCapture> pulse;
    bool audioOpen[2] = {false, false};
    std::atomic<RecordingSink*> audioTarget{nullptr};
    std::unique_ptr<RecordingSink> sink;
    std::unique_ptr<InputMonitor> monitor;

    int framesPerSecond = 60;
    std::int64_t interval = 0;
    std::thread grabThread;
    std::atomic<bool> stopGrabbing{false};
    std::atomic<std::int64_t> lastFrameTime{0};
    std::int64_t ticks = 0; // grab thread until joined
    std::atomic<bool> screenFailed{false};
    double drift[2] = {0, 0};
    int gaps[2] = {0, 0};

    std::mutex reportLock;
    bool reported[4] = {false, false, false, false}; // screen, system audio, microphone, writer

    void report(int cause, const CaptureError& error) {
        {
            std::lock_guard guard(reportLock);
            if (reported[cause]) return;
            reported[cause] = true;
        }
        if (onInterruption) onInterruption(error);
    }

    void grabLoop() {
        std::int64_t next = monotonicNanoseconds();
        while (!stopGrabbing.load()) {
            sleepUntilMonotonic(next);
            if (stopGrabbing.load()) break;
            const std::int64_t late = monotonicNanoseconds() - next;
            if (late >= interval) {
                // Woken whole frames late: those ticks are lost.
                ticks += late / interval;
                next += late / interval * interval;
            }
            const std::string writerFailure = sink->failure();
            if (!writerFailure.empty())
                report(3, CaptureError(CaptureError::Kind::writerFailed, writerFailure));
            ++ticks;
            int slot = -1;
            for (int i = 0; i < grabber->slotCount(); ++i)
                if (!busy[static_cast<std::size_t>(i)].load()) {
                    slot = i;
                    break;
                }
            if (slot >= 0) {
                try {
                    grabber->grab(slot);
                } catch (const CaptureError& error) {
                    screenFailed = true;
                    report(0, error);
                    break;
                }
                // Stamped with its tick, so that frames keep their places on the frame clock; the
                // grab itself follows the tick within a frame.
                busy[static_cast<std::size_t>(slot)] = true;
                sink->submitFrame(grabber->slot(slot), static_cast<int>(grabber->stride()), next,
                                  &busy[static_cast<std::size_t>(slot)]);
                lastFrameTime = next;
            }
            next += interval;
        }
    }

    void stopGrabbingFrames() {
        stopGrabbing = true;
        if (grabThread.joinable()) grabThread.join();
    }

    // Waits (briefly) until each open audio source has delivered up to the end of the last
    // frame, then closes the sources.
    void drainAudio() {
        if (!pulse) return;
        const std::int64_t last = lastFrameTime.load();
        if (last != 0) {
            const std::int64_t videoEnd = last + interval;
            const std::int64_t deadline = monotonicNanoseconds() + audioDrainLimit;
            for (;;) {
                bool caughtUp = true;
                for (int i = 0; i < 2; ++i) {
                    const auto source =
                        i == 0 ? PulseCapture::Source::systemAudio : PulseCapture::Source::microphone;
                    if (audioOpen[i] && pulse->isOpen(source) && pulse->deliveredUntil(source) < videoEnd)
                        caughtUp = false;
                }
                if (caughtUp || monotonicNanoseconds() > deadline) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        for (int i = 0; i < 2; ++i) {
            const auto source = i == 0 ? PulseCapture::Source::systemAudio : PulseCapture::Source::microphone;
            drift[i] = pulse->drift(source);
            gaps[i] = pulse->gaps(source);
        }
        pulse->close();
        audioTarget = nullptr;
    }

    ~Session() {
        stopGrabbingFrames();
        if (monitor) monitor->stop();
        if (pulse) pulse->close();
        audioTarget = nullptr;
        pulse.reset();
        sink.reset();
    }
};

X11ScreenCapturer::X11ScreenCapturer(std::string displayName)
    : displayName_(std::move(displayName)) {}

X11ScreenCapturer::~X11ScreenCapturer() {
    if (session_) {
        try {
            stopCapture();
        } catch (const CaptureError&) {
            // Nobody is left to tell; the movie stays as far as it was written.
        }
    }
}

TelemetryAvailability X11ScreenCapturer::telemetryAvailability() const {
    return InputMonitor::isEventTapPermitted(displayName_) ? TelemetryAvailability::full
                                                           : TelemetryAvailability::positionOnly;
}

void X11ScreenCapturer::setInterruptionHandler(std::function<void(const CaptureError&)> handler) {
    onInterruption_ = std::move(handler);
}

void X11ScreenCapturer::startCapture(const CaptureConfiguration& configuration) {
    if (session_) throw CaptureError(CaptureError::Kind::alreadyRecording);

    const int width = wholePart(configuration.size.width, std::numeric_limits<std::uint16_t>::max());
    const int height = wholePart(configuration.size.height, std::numeric_limits<std::uint16_t>::max());
    const int framesPerSecond = wholePart(configuration.frameRate, 1000);
    if (width == 0 || height == 0)
        throw CaptureError(CaptureError::Kind::writerFailed, "the capture size is not a positive pixel size");
    if (framesPerSecond == 0)
        throw CaptureError(CaptureError::Kind::writerFailed, "the frame rate is not a positive whole rate");
    if (!configuration.outputURL.isFileUrl())
        throw CaptureError(CaptureError::Kind::writerFailed, "the output location is not a file");

    auto session = std::make_unique<Session>();
    session->onInterruption = onInterruption_;
    session->framesPerSecond = framesPerSecond;
    session->interval = 1'000'000'000 / framesPerSecond;

    session->grabber = std::make_unique<ScreenGrabber>(displayName_, grabSlots);
    const ScreenRect& area = session->grabber->area();
    if (area.width != width || area.height != height)
        throw CaptureError(CaptureError::Kind::captureUnavailable,
                           "the capture size " + std::to_string(width) + " x " + std::to_string(height) +
                               " differs from the screen's " + std::to_string(area.width) + " x " +
                               std::to_string(area.height));
    // H.264 and HEVC take only even sizes: an odd screen loses its last column or row.
    const int recordedWidth = width & ~1;
    const int recordedHeight = height & ~1;
    if (recordedWidth == 0 || recordedHeight == 0)
        throw CaptureError(CaptureError::Kind::captureUnavailable, "the screen is too small to record");
    session->busy = std::make_unique<std::atomic<bool>[]>(grabSlots);

    // Audio first, so that its timing has settled when the first frame comes.
    if (configuration.capturesAudio || configuration.capturesMicrophone) {
        Session* s = session.get();
        try {
            session->pulse = std::make_unique<PulseCapture>(
                [s](PulseCapture::Source source, std::span<const float> samples, std::int64_t first) {
                    if (RecordingSink* sink = s->audioTarget.load())
                        sink->submitAudio(source == PulseCapture::Source::microphone, samples, first);
                },
                [s](PulseCapture::Source source, const std::string& text) {
                    const bool microphone = source == PulseCapture::Source::microphone;
                    s->report(microphone ? 2 : 1,
                              CaptureError(CaptureError::Kind::captureUnavailable,
                                           std::string(microphone ? "the microphone" : "system audio") +
                                               " stopped: " + text));
                });
        } catch (const CaptureError&) {
            // No sound server: the movie is recorded without audio.
        }
        if (session->pulse) {
            const std::pair<bool, PulseCapture::Source> wanted[2] = {
                {configuration.capturesAudio, PulseCapture::Source::systemAudio},
                {configuration.capturesMicrophone, PulseCapture::Source::microphone}};
            for (int i = 0; i < 2; ++i) {
                if (!wanted[i].first) continue;
                try {
                    session->pulse->open(wanted[i].second);
                    session->audioOpen[i] = true;
                } catch (const CaptureError& error) {
                    if (error.kind() == CaptureError::Kind::microphoneDenied) throw;
                }
            }
            // A source that was idle can take most of a second to deliver its first samples.
            session->pulse->waitForSamples(audioStartLimit);
        }
    }

    RecordingSink::Settings settings;
    settings.path = configuration.outputURL.filePath();
    settings.width = recordedWidth;
    settings.height = recordedHeight;
    settings.framesPerSecond = framesPerSecond;
    settings.systemAudio = session->audioOpen[0];
    settings.microphone = session->audioOpen[1];
    settings.channels = PulseCapture::channels;
    session->sink = std::make_unique<RecordingSink>(settings);
    session->audioTarget = session->sink.get();

    session->grabThread = std::thread([s = session.get()] { s->grabLoop(); });

    session->monitor = std::make_unique<InputMonitor>(displayName_);
    session->monitor->start();

    // X11 has no points: the factors only scale a capture size that differs from the screen's.
    pointsToPixels_ = Point{area.width > 0 ? static_cast<double>(width) / area.width : 1.0,
                            area.height > 0 ? static_cast<double>(height) / area.height : 1.0};
    session_ = std::move(session);
    configuration_ = configuration;
    recordedSize_ = configuration.size;
    if (recordedWidth != width) recordedSize_.width = recordedWidth;
    if (recordedHeight != height) recordedSize_.height = recordedHeight;
}

Recording X11ScreenCapturer::stopCapture() {
    if (!session_ || !configuration_) throw CaptureError(CaptureError::Kind::notRecording);
    // Whatever fails below, the capturer is idle afterwards.
    std::unique_ptr<Session> session = std::move(session_);
    const CaptureConfiguration configuration = *configuration_;
    configuration_.reset();

    session->stopGrabbingFrames();
    session->sink->endVideo();
    const std::vector<InputEvent> events = session->monitor->stop();
    session->drainAudio();

    const std::int64_t sessionStart = session->sink->sessionStart();
    RecordingSink::Result result;
    try {
        result = session->sink->finish();
    } catch (const CaptureError&) {
        session.reset();
        throw;
    }

    statistics_ = Statistics{};
    statistics_.framesExpected = session->ticks;
    statistics_.framesWritten = result.framesWritten;
    statistics_.framesDropped = statistics_.framesExpected - result.framesWritten;
    statistics_.audioShortfall[0] = result.audioShortfall[0];
    statistics_.audioShortfall[1] = result.audioShortfall[1];
    for (int i = 0; i < 2; ++i) {
        statistics_.audioDrift[i] = session->drift[i];
        statistics_.audioGaps[i] = session->gaps[i];
    }

    const bool screenFailed = session->screenFailed.load();
    const ScreenRect area = session->grabber->area();
    const std::int64_t monitorStart = session->monitor->startedAt();
    session.reset();
    if (sessionStart == 0 && screenFailed)
        throw CaptureError(CaptureError::Kind::captureUnavailable,
                           "the screen stream ended before its first frame");

    // Events move onto the movie's time line (zero at the first frame) and into its pixels.
    std::vector<InputEvent> converted;
    converted.reserve(events.size());
    const double shift = sessionStart == 0 ? 0.0 : static_cast<double>(monitorStart - sessionStart) / 1e9;
    for (const InputEvent& event : events) {
        const double time = event.time + shift;
        if (time < 0) continue; // before the first frame: nothing in the movie to place it on
        converted.push_back(InputEvent{time, event.kind,
                                       Point{(event.location.x - area.x) * pointsToPixels_.x,
                                             (event.location.y - area.y) * pointsToPixels_.y}});
    }

    Recording recording(configuration.outputURL, recordedSize_, configuration.frameRate, result.duration,
                        std::move(converted));
    // The sources asked for; the movie's audio tracks say which of them were written.
    recording.capturedSystemAudio = configuration.capturesAudio;
    recording.capturedMicrophone = configuration.capturesMicrophone;
    return recording;
}

} // namespace ostraline
