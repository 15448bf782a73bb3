// The session's recording: starting a capture of the primary screen, stopping it and opening the
// take as a new project, and the sentences the user reads for capture errors.

#include "session/EditorSession.hpp"
#include "trajectory/ZoomDirector.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>

namespace ostraline {

namespace {

bool isAlreadyRecording(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError& e) {
        return e.kind() == CaptureError::Kind::alreadyRecording;
    } catch (...) {
        return false;
    }
}

} // namespace

QString EditorSession::captureErrorText(const CaptureError& error) {
    switch (error.kind()) {
    case CaptureError::Kind::captureUnavailable:
        return QStringLiteral("Screen capture unavailable: ") + QString::fromStdString(error.detail());
    case CaptureError::Kind::writerFailed:
        return QStringLiteral("Recording failed: ") + QString::fromStdString(error.detail());
    case CaptureError::Kind::permissionDenied:
        return QStringLiteral("Screen recording needs an X11 session. Log in to an X11 (Xorg) session, then "
                              "relaunch.");
    case CaptureError::Kind::microphoneDenied:
        return QStringLiteral("Microphone access was denied, so there would be no voice in the recording. "
                              "Allow the input device in your desktop's Sound settings, then relaunch.");
    case CaptureError::Kind::noDisplayAvailable:
        return QStringLiteral("No display available to capture.");
    case CaptureError::Kind::alreadyRecording:
        return QStringLiteral("Already recording.");
    case CaptureError::Kind::notRecording:
        return QStringLiteral("Not recording.");
    }
    return QString::fromUtf8(error.what());
}

std::optional<Size> EditorSession::screenPixelSize(const QScreen* screen) {
    if (!screen) return std::nullopt;
    const QSize points = screen->size();
    const double ratio = screen->devicePixelRatio();
    if (points.isEmpty() || !(ratio > 0)) return std::nullopt;
    return Size{std::round(points.width() * ratio), std::round(points.height() * ratio)};
}

Canvas EditorSession::recordedCanvas() {
    Canvas canvas;
    canvas.ratio = AspectRatio::widescreen;
    canvas.background = Background::linearGradient("#1B1B2F", "#4A00E0", 45);
    canvas.inset = 0.08;
    canvas.cornerRadius = 20;
    canvas.shadow = Shadow{64, 0.5, {0, 28}};
    canvas.deviceFrame = std::nullopt;
    canvas.tilt = Tilt{0, 0};
    canvas.contentMode = ContentMode::fill;
    canvas.contentAnchor = Point{0.5, 0.5};
    return canvas;
}

OstralineDocument EditorSession::documentFromRecording(const Recording& recording) {
    // The director reads the events the recording came back with; the project keeps none of its own.
    const ZoomDirector director = ZoomDirector::standard(CameraTrack::Style::dynamic);
    CameraTrack camera(director.beats(recording), CameraTrack::Style::dynamic);
    Recording source = recording;
    source.inputEvents.clear();
    Project project(Uuid(), "Untitled", std::move(source), recordedCanvas(), std::move(camera),
                    Project::standardCursor(), std::nullopt, Project::standardAudio(), std::nullopt, {});
    return OstralineDocument(std::move(project), recording.inputEvents);
}

void EditorSession::startRecording() {
    runTask(startTask());
}

QCoro::Task<> EditorSession::startTask() {
    const QPointer<EditorSession> alive(this);
    std::exception_ptr failure;
    // The capturer records the screen at its own size and refuses any other: ask the screen itself.
    const std::optional<Size> size = screenPixelSize(QGuiApplication::primaryScreen());
    if (size) {
        const CaptureConfiguration configuration(CaptureConfiguration::temporaryTakeURL(), *size,
                                                 recordingFrameRate, capturesSystemAudio_,
                                                 capturesMicrophone_, true);
        X11ScreenCapturer* capturer = capturer_.get();
        try {
            auto start = [capturer, configuration] { capturer->startCapture(configuration); };
            co_await onWorker(start, captureThread());
        } catch (...) {
            failure = unwrapped(std::current_exception());
        }
    } else {
        failure = std::make_exception_ptr(CaptureError(CaptureError::Kind::noDisplayAvailable));
    }
    if (!alive) co_return;

    if (failure) {
        // A retake that never started is over: the next recording is a recording of its own.
        setRetaking(false);
        setLastError(describe(failure));
        // Refused because a capture runs already: that one goes on and can still be stopped.
        setPhase(isAlreadyRecording(failure) ? Phase::recording() : Phase::idle());
        co_return;
    }
    // Read again after the wait: the toggles may have changed meanwhile.
    setCapturedWithAudio(capturesSystemAudio_ || capturesMicrophone_);
    setPhase(Phase::recording());
}

void EditorSession::stopRecording() {
    runTask(stopTask());
}

QCoro::Task<> EditorSession::stopTask() {
    const QPointer<EditorSession> alive(this);
    std::optional<Recording> recording;
    std::exception_ptr failure;
    X11ScreenCapturer* capturer = capturer_.get();
    try {
        auto stop = [capturer] { return capturer->stopCapture(); };
        recording = co_await onWorker(stop, captureThread());
    } catch (...) {
        failure = unwrapped(std::current_exception());
    }
    if (!alive) co_return;

    // The stop ends a retake in every outcome.
    const bool retake = isRetaking();
    setRetaking(false);
    if (failure) {
        setLastError(describe(failure));
        setPhase(Phase::idle());
        co_return;
    }
    // A retake goes under the edit it was started from. Without that document (or without a retake)
    // the take opens as a project of its own, replacing whatever was open, without asking; either
    // way the refresh steps run, then the session edits.
    if (retake && document_)
        applyRetake(*recording);
    else
        adoptDocument(documentFromRecording(*recording));
}

} // namespace ostraline
