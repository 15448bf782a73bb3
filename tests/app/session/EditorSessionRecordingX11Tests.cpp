// A real recording from the session on the test run's X server and sound server: start, clicks made
// with xdotool, a second start refused while the first capture goes on, stop, and the take opened as
// a new project with everything the editor needs. Timing-sensitive: it runs on its own.

#include "app/support/AppTestSupport.hpp"
#include "session/EditorSession.hpp"
#include "support/Processes.hpp"

#include <QGuiApplication>
#include <algorithm>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

class TestSession : public EditorSession {
public:
    TestSession()
        : EditorSession(Options{{"null"}, {}}) {}
    using EditorSession::isRetaking;
    using EditorSession::setPhase;
    using EditorSession::setRetaking;

    bool settle() { return tasks().waitForIdle(60s); }
};

bool xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return support::runProgram(arguments, support::ChildOutput::hidden) == 0;
}

bool isPhase(const EditorSession& session, EditorSession::Phase::Kind kind) {
    return session.phase().kind() == kind;
}

TEST(EditorSessionRecordingX11, ARecordingBecomesANewProjectWithItsClicksZoomedAndPlaybackLoaded) {
    TempDir dir;
    // The take and the preview mix go to the temporary directory: this test's own.
    support::ScopedEnvironment tmpdir("TMPDIR", dir.path().string());
    const auto tone = dir / "voice.wav";
    ASSERT_EQ(support::runProgram({"sox", "-n", "-r", "48000", "-c", "2", tone.string(), "synth", "5", "sine",
                                   "330", "vol", "0.5"},
                                  support::ChildOutput::hidden),
              0);
    const std::optional<Size> screen = EditorSession::screenPixelSize(QGuiApplication::primaryScreen());
    ASSERT_TRUE(screen);

    TestSession session;
    session.setCapturesMicrophone(true);
    session.startRecording();
    ASSERT_TRUE(waitUntil([&] { return isPhase(session, EditorSession::Phase::Kind::recording); }, 20s))
        << session.lastError().value_or("").toStdString();
    EXPECT_TRUE(session.capturedWithAudio());
    support::BackgroundProcess voice({"paplay", "--device=mic_feed", tone.string()});

    // Another start while this capture runs (the window may show an opened project meanwhile): it is
    // refused, the capture goes on, and so does the phase.
    session.setPhase(EditorSession::Phase::editing());
    session.setRetaking(true);
    session.startRecording();
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.lastError(), QStringLiteral("Already recording."));
    EXPECT_TRUE(isPhase(session, EditorSession::Phase::Kind::recording));
    EXPECT_FALSE(session.isRetaking());

    // Two clicks close together in one place, then one elsewhere after a pause.
    ASSERT_TRUE(xdotool({"mousemove", "400", "300"}));
    spin(500ms);
    ASSERT_TRUE(xdotool({"click", "1"}));
    spin(300ms);
    ASSERT_TRUE(xdotool({"click", "1"}));
    spin(2000ms);
    ASSERT_TRUE(xdotool({"mousemove", "1500", "800"}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    spin(1000ms);

    session.setLastError(std::nullopt);
    session.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return isPhase(session, EditorSession::Phase::Kind::editing); }, 30s))
        << session.lastError().value_or("").toStdString();
    ASSERT_TRUE(session.settle());
    EXPECT_FALSE(session.lastError()) << session.lastError()->toStdString();

    ASSERT_TRUE(session.document());
    const OstralineDocument& document = *session.document();
    const Project& project = document.project;
    EXPECT_EQ(project.name, "Untitled");
    EXPECT_EQ(project.source.size, *screen);
    EXPECT_EQ(project.source.frameRate, 60);
    EXPECT_GT(project.source.duration, 3.5);
    EXPECT_TRUE(project.source.capturedMicrophone);
    EXPECT_TRUE(project.source.capturedSystemAudio);
    const std::filesystem::path take = project.source.mediaURL.filePath();
    EXPECT_EQ(take.parent_path(), dir.path());
    EXPECT_TRUE(take.filename().string().starts_with("take-"));
    EXPECT_EQ(take.extension(), ".mov");

    // The events moved into the telemetry; the clicks where they were made.
    EXPECT_TRUE(project.source.inputEvents.empty());
    EXPECT_TRUE(document.telemetryChanged());
    std::vector<InputEvent> clicks;
    for (const InputEvent& event : document.telemetry())
        if (event.kind == InputEvent::Kind::down) clicks.push_back(event);
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0].location, (Point{400, 300}));
    EXPECT_EQ(clicks[2].location, (Point{1500, 800}));

    // Generated zooms over the clicks: one for the pair, one for the single click.
    EXPECT_EQ(project.camera.style, CameraTrack::Style::dynamic);
    ASSERT_GE(project.camera.beats.size(), 2u);
    for (const InputEvent& click : clicks) {
        SCOPED_TRACE(click.time);
        EXPECT_TRUE(
            std::any_of(project.camera.beats.begin(), project.camera.beats.end(), [&](const ZoomBeat& b) {
                return b.isGenerated && b.start <= click.time && click.time <= b.end;
            }));
    }

    // The editor's derived values: the pointer path, playback with the processed mix, the waveform
    // of the voice and both audio tracks.
    EXPECT_TRUE(session.cursorSampler());
    ASSERT_TRUE(session.playback()->plan());
    EXPECT_EQ(session.playback()->plan()->audio, PlaybackPlan::Audio::processedMix);
    EXPECT_NEAR(session.playback()->duration(), project.source.duration, 1e-9);
    ASSERT_EQ(session.waveform().size(), std::size_t(EditorSession::waveformBuckets));
    EXPECT_FLOAT_EQ(*std::max_element(session.waveform().begin(), session.waveform().end()), 1.0f);
    EXPECT_EQ(session.audioTrackCount(), 2);
}

TEST(EditorSessionRecordingX11, ARecordingWithoutAudioSourcesSaysSo) {
    TempDir dir;
    support::ScopedEnvironment tmpdir("TMPDIR", dir.path().string());
    TestSession session;
    session.setCapturesSystemAudio(false);
    session.setCapturesMicrophone(false);
    session.startRecording();
    ASSERT_TRUE(waitUntil([&] { return isPhase(session, EditorSession::Phase::Kind::recording); }, 20s))
        << session.lastError().value_or("").toStdString();
    EXPECT_FALSE(session.capturedWithAudio());
    spin(1000ms);
    session.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return isPhase(session, EditorSession::Phase::Kind::editing); }, 30s));
    ASSERT_TRUE(session.settle());
    EXPECT_FALSE(session.document()->project.source.capturedMicrophone);
    EXPECT_FALSE(session.document()->project.source.capturedSystemAudio);
    EXPECT_EQ(session.audioTrackCount(), 0);
    EXPECT_TRUE(session.waveform().empty());
}

} // namespace
} // namespace ostraline::test
