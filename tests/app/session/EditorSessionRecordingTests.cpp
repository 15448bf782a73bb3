// Starting and stopping a recording without recording anything: the user's sentences for capture
// errors, the stop with nothing recording, a start that fails (and the retake it was for), the
// screen's pixel size and the project a finished recording becomes.

#include "app/support/AppTestSupport.hpp"
#include "audio/AudioRenderer.hpp"
#include "session/EditorSession.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

// Checks the edges of recording where no capture runs: the error texts, a stop and a start that
// both fail, and the conversions around a take. The two session tests share one order: adopt a
// document, settle, note its project id, set the retake flag by hand, make the call, settle again,
// then read the error, phase, flag and document. The wait has to stand between the call and its
// checks, because the session works in tasks that may outlast the call. The remaining tests use
// static functions and need no session.
class TestSession : public EditorSession {
public:
    // The failing start is the only test here that names a display; the others leave it empty.
    explicit TestSession(std::string display = {})
        : EditorSession(Options{{"null"}, std::move(display)}) {}
    using EditorSession::isRetaking;
    using EditorSession::setPhase;
    using EditorSession::setRetaking;

    // False means the tasks were still busy after 30 s. Callers assert it, so a test ends there
    // instead of reading a half-finished state.
    bool settle() { return tasks().waitForIdle(30s); }
};

TEST(EditorSessionRecording, EveryCaptureErrorReadsAsItsSentenceAndOtherErrorsAsThemselves) {
    using Kind = CaptureError::Kind;
    // Holds the error as an exception_ptr so that capture, render and wrapped errors fit in one
    // table.
    struct Case {
        std::exception_ptr error;
        const char* text;
    };
    // Two kinds carry a detail that follows the colon: "disk full" gives "Recording failed: disk
    // full". The other capture kinds are built without one and read as a fixed sentence. The last
    // row wraps a CaptureError in QUnhandledException, as Qt does with exceptions leaving a
    // concurrent task, and expects the sentence of the inner error.
    const Case cases[] = {
        {std::make_exception_ptr(CaptureError(Kind::captureUnavailable, "the screen cannot be grabbed")),
         "Screen capture unavailable: the screen cannot be grabbed"},
        {std::make_exception_ptr(CaptureError(Kind::writerFailed, "disk full")),
         "Recording failed: disk full"},
        {std::make_exception_ptr(CaptureError(Kind::permissionDenied)),
         "Screen recording needs an X11 session. Log in to an X11 (Xorg) session, then relaunch."},
        {std::make_exception_ptr(CaptureError(Kind::microphoneDenied)),
         "Microphone access was denied, so there would be no voice in the recording. Allow the input device "
         "in your desktop's Sound settings, then relaunch."},
        {std::make_exception_ptr(CaptureError(Kind::noDisplayAvailable)), "No display available to capture."},
        {std::make_exception_ptr(CaptureError(Kind::alreadyRecording)), "Already recording."},
        {std::make_exception_ptr(CaptureError(Kind::notRecording)), "Not recording."},
        {std::make_exception_ptr(AudioRenderer::RenderError(RenderErrorKind::readFailed, "bad header")),
         "readFailed: bad header"},
        {std::make_exception_ptr(
             QUnhandledException(std::make_exception_ptr(CaptureError(Kind::writerFailed, "unknown")))),
         "Recording failed: unknown"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as all rows share the same check.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EditorSession::describe(c.error), QString::fromUtf8(c.text));
    }
}

TEST(EditorSessionRecording, StopWithNothingRecordingSaysSoAndGoesIdleKeepingTheDocument) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    ASSERT_TRUE(makeMovie(movie));
    TestSession session;
    session.adoptDocument(documentFor(movie, 3.0));
    ASSERT_TRUE(session.settle());
    const Uuid id = session.document()->project.id;
    // Set by hand so that the last check shows the stop clearing the flag, not a flag that was
    // false all along.
    session.setRetaking(true);

    session.stopRecording();
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.lastError(), QStringLiteral("Not recording."));
    EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::idle);
    ASSERT_TRUE(session.document());
    EXPECT_EQ(session.document()->project.id, id);
    EXPECT_FALSE(session.isRetaking());
}

TEST(EditorSessionRecording, AStartThatFailsShowsWhyGoesIdleAndEndsTheRetake) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    ASSERT_TRUE(makeMovie(movie));
    // A display that does not exist: the capturer cannot start.
    TestSession session(":4711");
    session.adoptDocument(documentFor(movie, 3.0));
    ASSERT_TRUE(session.settle());
    const Uuid id = session.document()->project.id;
    session.setRetaking(true);
    // Differs on purpose from the true that capturedWithAudio() still reports at the end, so a
    // failed start that stored its audio choice could show.
    session.setCapturesSystemAudio(false);

    session.startRecording();
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.lastError(), QStringLiteral("No display available to capture."));
    EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::idle);
    EXPECT_FALSE(session.isRetaking()) << "the next recording would replace the open project's media";
    EXPECT_EQ(session.document()->project.id, id);
    EXPECT_TRUE(session.capturedWithAudio()) << "changes only when a start succeeds";
}

TEST(EditorSessionRecording, TheScreenSizeIsReadFromTheScreenAndNoneWithoutOne) {
    // A null screen gives an empty optional, not a size of zero.
    EXPECT_FALSE(EditorSession::screenPixelSize(nullptr));
    const auto size = EditorSession::screenPixelSize(QGuiApplication::primaryScreen());
    ASSERT_TRUE(size);
    EXPECT_GT(size->width, 0);
    EXPECT_GT(size->height, 0);
}

TEST(EditorSessionRecording, AFinishedRecordingBecomesAnUntitledProjectWithItsClicksZoomed) {
    std::vector<InputEvent> events;
    // Three clicks in one place within 0.8 s should share one zoom; the click at 5.2 s, far off in
    // time and place, should get its own.
    for (double t : {1.0, 1.4, 1.8})
        events.push_back({t, InputEvent::Kind::down, {400, 300}});
    events.push_back({5.0, InputEvent::Kind::move, {1200, 700}});
    events.push_back({5.2, InputEvent::Kind::down, {1200, 700}});
    // The test creates no movie at this path: the conversion has to work from the recording's
    // values alone.
    Recording recording(Url::fromFilePath("/tmp/take-x.mov"), {1920, 1080}, 60, 8.0, events);
    recording.capturedSystemAudio = true;

    const OstralineDocument document = EditorSession::documentFromRecording(recording);
    const Project& project = document.project;
    EXPECT_EQ(project.name, "Untitled");
    EXPECT_EQ(project.source.mediaURL, recording.mediaURL);
    EXPECT_EQ(project.source.size, (Size{1920, 1080}));
    EXPECT_TRUE(project.source.capturedSystemAudio);
    EXPECT_TRUE(project.source.inputEvents.empty()) << "the events move to the telemetry";
    // Compares the whole list, so the pointer move has to survive along with the clicks, in the
    // same order.
    EXPECT_EQ(document.telemetry(), events);
    EXPECT_TRUE(document.telemetryChanged());

    EXPECT_EQ(project.camera.style, CameraTrack::Style::dynamic);
    // Stops the test on a wrong count, since the checks below index both beats.
    ASSERT_EQ(project.camera.beats.size(), 2u);
    for (const ZoomBeat& beat : project.camera.beats)
        EXPECT_TRUE(beat.isGenerated);
    // Only the cover is fixed, not the exact times: the first beat may start before 1.0 and end
    // after 1.8, as long as all three clicks lie inside it.
    EXPECT_LE(project.camera.beats[0].start, 1.0);
    EXPECT_GE(project.camera.beats[0].end, 1.8);
    EXPECT_LE(project.camera.beats[1].start, 5.2);
    EXPECT_GE(project.camera.beats[1].end, 5.2);

    const Canvas& canvas = project.canvas;
    // get_if gives null when the background holds another alternative, hence the assertion before
    // the colours are read.
    const auto* gradient = std::get_if<Background::LinearGradient>(&canvas.background.value);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->from, "#1B1B2F");
    EXPECT_EQ(gradient->to, "#4A00E0");
    EXPECT_DOUBLE_EQ(gradient->angle, 45);
    EXPECT_EQ(canvas.ratio, AspectRatio::widescreen);
    EXPECT_DOUBLE_EQ(canvas.inset, 0.08);
    EXPECT_DOUBLE_EQ(canvas.cornerRadius, 20);
    EXPECT_DOUBLE_EQ(canvas.shadow.radius, 64);
    EXPECT_DOUBLE_EQ(canvas.shadow.opacity, 0.5);
    EXPECT_EQ(canvas.shadow.offset, (Point{0, 28}));
    EXPECT_EQ(canvas.contentMode, ContentMode::fill);
    EXPECT_FALSE(canvas.deviceFrame);
    EXPECT_EQ(project.audio, Project::standardAudio());
    // Settings that are not pass-through make the session render a preview mix when it opens the
    // project.
    EXPECT_FALSE(project.audio.isPassthrough());
    EXPECT_FALSE(project.captions);
    EXPECT_FALSE(project.trim);
    EXPECT_TRUE(project.manualCuts.empty());

    // Without input events: still a project, without zooms.
    const OstralineDocument quiet =
        EditorSession::documentFromRecording(Recording(recording.mediaURL, {1920, 1080}, 60, 3.0, {}));
    EXPECT_TRUE(quiet.project.camera.beats.empty());
    EXPECT_TRUE(quiet.telemetry().empty());
}

} // namespace
} // namespace ostraline::test
