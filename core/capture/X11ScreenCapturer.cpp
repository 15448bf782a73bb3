#include "capture/X11ScreenCapturer.hpp"

#include "capture/InputMonitor.hpp"
#include "capture/MonotonicClock.hpp"
#include "capture/PulseCapture.hpp"
#include "capture/RecordingSink.hpp"
#include "capture/ScreenGrabber.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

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

// What the configuration asks for, in whole pixels and frames.
struct Request {
    int width = 0;
    int height = 0;
    int framesPerSecond = 0;
};

Request checkedRequest(const CaptureConfiguration& configuration) {
    Request request;
    request.width = wholePart(configuration.size.width, std::numeric_limits<std::uint16_t>::max());
    request.height = wholePart(configuration.size.height, std::numeric_limits<std::uint16_t>::max());
    request.framesPerSecond = wholePart(configuration.frameRate, 1000);
    if (request.width == 0 || request.height == 0)
        throw CaptureError(CaptureError::Kind::writerFailed, "the capture size is not a positive pixel size");
    if (request.framesPerSecond == 0)
        throw CaptureError(CaptureError::Kind::writerFailed, "the frame rate is not a positive whole rate");
    if (!configuration.outputURL.isFileUrl())
        throw CaptureError(CaptureError::Kind::writerFailed, "the output location is not a file");
    return request;
}

bool asksFor(const CaptureConfiguration& configuration, AudioSource source) {
    return source == AudioSource::systemAudio ? configuration.capturesAudio
                                              : configuration.capturesMicrophone;
}

const char* nameOf(AudioSource source) {
    return source == AudioSource::systemAudio ? "system audio" : "the microphone";
}

// The events on the movie's time line (zero at the first frame, `shift` seconds after the
// monitor's zero) and in the grabbed area's pixels. X11 has no points: a grab is the screen's
// pixels, so a location only moves by the area's corner.
std::vector<InputEvent> movieEvents(const std::vector<InputEvent>& events, double shift,
                                    const ScreenRect& area) {
    std::vector<InputEvent> converted;
    converted.reserve(events.size());
    for (const InputEvent& event : events) {
        const double time = event.time + shift;
        if (time < 0) continue; // before the first frame: nothing in the movie to place it on
        converted.push_back(
            InputEvent{time, event.kind, Point{event.location.x - area.x, event.location.y - area.y}});
    }
    return converted;
}

} // namespace

struct X11ScreenCapturer::Session {
    // What can interrupt a recording; each is reported once.
    enum class Cause { screen, systemAudio, microphone, writer };
    static Cause causeOf(AudioSource source) {
        return source == AudioSource::systemAudio ? Cause::systemAudio : Cause::microphone;
    }

    std::function<void(const CaptureError&)> onInterruption;
    std::unique_ptr<ScreenGrabber> grabber;
    std::unique_ptr<std::atomic<bool>[]> busy;
    std::unique_ptr<PulseCapture> pulse;
    PerAudioSource<bool> audioOpen;
    std::atomic<RecordingSink*> audioTarget{nullptr};
    std::unique_ptr<RecordingSink> sink;
    std::unique_ptr<InputMonitor> monitor;

    std::int64_t interval = 0; // nanoseconds between frames
    std::thread grabThread;
    std::atomic<bool> stopGrabbing{false};
    std::atomic<std::int64_t> lastFrameTime{0};
    std::int64_t ticks = 0; // grab thread until joined
    std::atomic<bool> screenFailed{false};
    PerAudioSource<double> drift;
    PerAudioSource<int> gaps;

    std::mutex reportLock;
    std::array<bool, 4> reported{}; // by Cause

    void report(Cause cause, const CaptureError& error) {
        {
            std::lock_guard guard(reportLock);
            bool& done = reported[static_cast<std::size_t>(cause)];
            if (done) return;
            done = true;
        }
        if (onInterruption) onInterruption(error);
    }

    // The grabber of the first monitor, which must be the configured size. Returns the size
    // recorded: H.264 and HEVC take only even sizes, so an odd screen loses its last column or row.
    Request openScreen(const std::string& displayName, const Request& request) {
        grabber = std::make_unique<ScreenGrabber>(displayName, grabSlots);
        const ScreenRect& area = grabber->area();
        if (area.width != request.width || area.height != request.height)
            throw CaptureError(CaptureError::Kind::captureUnavailable,
                               "the capture size " + std::to_string(request.width) + " x " +
                                   std::to_string(request.height) + " differs from the screen's " +
                                   std::to_string(area.width) + " x " + std::to_string(area.height));
        Request recorded = request;
        recorded.width &= ~1;
        recorded.height &= ~1;
        if (recorded.width == 0 || recorded.height == 0)
            throw CaptureError(CaptureError::Kind::captureUnavailable, "the screen is too small to record");
        busy = std::make_unique<std::atomic<bool>[]>(grabSlots);
        return recorded;
    }

    // Opens the sources asked for and waits until they deliver. Without a sound server, or with a
    // source that cannot be opened, the recording goes on without it; a refused microphone throws.
    void openAudio(const CaptureConfiguration& configuration) {
        try {
            pulse = std::make_unique<PulseCapture>(
                [this](AudioSource source, std::span<const float> samples, std::int64_t first) {
                    if (RecordingSink* target = audioTarget.load())
                        target->submitAudio(source, samples, first);
                },
                [this](AudioSource source, const std::string& text) {
                    report(causeOf(source), CaptureError(CaptureError::Kind::captureUnavailable,
                                                         std::string(nameOf(source)) + " stopped: " + text));
                });
        } catch (const CaptureError&) {
            return; // no sound server: the movie is recorded without audio
        }
        for (const AudioSource source : audioSources) {
            if (!asksFor(configuration, source)) continue;
            try {
                pulse->open(source);
                audioOpen[source] = true;
            } catch (const CaptureError& error) {
                if (error.kind() == CaptureError::Kind::microphoneDenied) throw;
            }
        }
        // A source that was idle can take most of a second to deliver its first samples.
        pulse->waitForSamples(audioStartLimit);
    }

    void startWriting(const std::filesystem::path& path, const Request& recorded) {
        RecordingSink::Settings settings;
        settings.path = path;
        settings.width = recorded.width;
        settings.height = recorded.height;
        settings.framesPerSecond = recorded.framesPerSecond;
        settings.systemAudio = audioOpen[AudioSource::systemAudio];
        settings.microphone = audioOpen[AudioSource::microphone];
        settings.channels = PulseCapture::channels;
        sink = std::make_unique<RecordingSink>(settings);
        audioTarget = sink.get();
        interval = 1'000'000'000 / recorded.framesPerSecond;
        grabThread = std::thread([this] { grabLoop(); });
    }

    // The first free slot, or -1 when every one waits for the encoder.
    int freeSlot() const {
        for (int i = 0; i < grabber->slotCount(); ++i)
            if (!busy[static_cast<std::size_t>(i)].load()) return i;
        return -1;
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
                report(Cause::writer, CaptureError(CaptureError::Kind::writerFailed, writerFailure));
            ++ticks;
            if (const int slot = freeSlot(); slot >= 0) {
                try {
                    grabber->grab(slot);
                } catch (const CaptureError& error) {
                    screenFailed = true;
                    report(Cause::screen, error);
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
        if (const std::int64_t last = lastFrameTime.load(); last != 0)
            pulse->waitForDelivery(last + interval, monotonicNanoseconds() + audioDrainLimit);
        for (const AudioSource source : audioSources) {
            drift[source] = pulse->drift(source);
            gaps[source] = pulse->gaps(source);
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
    const Request request = checkedRequest(configuration);

    auto session = std::make_unique<Session>();
    session->onInterruption = onInterruption_;
    const Request recorded = session->openScreen(displayName_, request);
    // Audio first, so that its timing has settled when the first frame comes.
    if (configuration.capturesAudio || configuration.capturesMicrophone) session->openAudio(configuration);
    session->startWriting(configuration.outputURL.filePath(), recorded);
    session->monitor = std::make_unique<InputMonitor>(displayName_);
    session->monitor->start();

    session_ = std::move(session);
    configuration_ = configuration;
    recordedSize_ = configuration.size;
    if (recorded.width != request.width) recordedSize_.width = recorded.width;
    if (recorded.height != request.height) recordedSize_.height = recorded.height;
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
    statistics_.audioShortfall = result.audioShortfall;
    statistics_.audioDrift = session->drift;
    statistics_.audioGaps = session->gaps;

    const bool screenFailed = session->screenFailed.load();
    const ScreenRect area = session->grabber->area();
    const std::int64_t monitorStart = session->monitor->startedAt();
    session.reset();
    if (sessionStart == 0 && screenFailed)
        throw CaptureError(CaptureError::Kind::captureUnavailable,
                           "the screen stream ended before its first frame");

    const double shift = sessionStart == 0 ? 0.0 : static_cast<double>(monitorStart - sessionStart) / 1e9;
    Recording recording(configuration.outputURL, recordedSize_, configuration.frameRate, result.duration,
                        movieEvents(events, shift, area));
    // The sources asked for; the movie's audio tracks say which of them were written.
    recording.capturedSystemAudio = configuration.capturesAudio;
    recording.capturedMicrophone = configuration.capturesMicrophone;
    return recording;
}

} // namespace ostraline
