// A retake recorded by the session on the test run's X server and sound server: the edit stays as it
// was while the new recording runs, and the stop puts the take under it (the report, the selected
// zoom cleared, the new voice's silences found at once). Timing-sensitive: it runs on its own.

#include "app/session/SessionOperationsSupport.hpp"
#include "support/Processes.hpp"

#include <algorithm>

namespace ostraline::test {
namespace {

class RetakeSession : public OperationsSession {
public:
    using EditorSession::isRetaking;
};

bool isPhase(const EditorSession& session, EditorSession::Phase::Kind kind) {
    return session.phase().kind() == kind;
}

TEST(EditorSessionRetakeX11, TheTakeGoesUnderTheEditItWasStartedFromAndItsSilencesAreFound) {
    TempDir dir;
    support::ScopedEnvironment tmpdir("TMPDIR", dir.path().string());
    const auto original = dir / "original.mov";
    ASSERT_TRUE(makePausedMovie(original, 6));
    // The new voice: a tone for the first second of every two, four times.
    const auto voice = dir / "voice.wav";
    ASSERT_EQ(
        support::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                             "aevalsrc=0.5*sin(2*PI*330*t)*lt(mod(t\\,2)\\,1):s=48000:d=7", voice.string()},
                            support::ChildOutput::hidden),
        0);

    // An edited project: a hand-made zoom (selected), stored silences of the old voice, captions.
    OstralineDocument edited = documentFor(original, 6);
    edited.project.name = "Edited";
    const ZoomBeat handMade(Uuid(), 1, 2.5, Point{0.3, 0.3}, 2, 0.4, 0.4, Easing::easeInOut, false);
    edited.project.camera.beats = {handMade};
    edited.project.audio.silence = {true, 0.08, 0.5, 0.1};
    const TimeMap oldSilences({{1.1, 1.9}, {3.1, 3.9}}, 6);
    edited.project.trim = oldSilences;
    edited.project.captions =
        CaptionTrack({CaptionTrack::Cue(Uuid(), {CaptionTrack::Word("old", 0.2, 0.6, 1)})},
                     EditorSession::standardCaptionStyle(), true);

    RetakeSession session;
    session.setCapturesSystemAudio(false);
    session.setCapturesMicrophone(true);
    session.startRetake(); // nothing open: no retake, no recording
    EXPECT_FALSE(session.isRetaking());
    EXPECT_EQ(session.tasks().running(), 0);

    session.adoptDocument(edited);
    ASSERT_TRUE(session.settle());
    session.setSelectedBeat(handMade.id);
    session.setLastError(QStringLiteral("an earlier error"));
    session.startRetake();
    EXPECT_TRUE(session.isRetaking());
    EXPECT_FALSE(session.lastError());
    ASSERT_TRUE(waitUntil([&] { return isPhase(session, EditorSession::Phase::Kind::recording); }, 20s))
        << session.lastError().value_or("").toStdString();
    // The edit waits unchanged while the take runs.
    EXPECT_EQ(session.document()->project.source.mediaURL, Url::fromFilePath(original));
    EXPECT_EQ(session.document()->project.trim, oldSilences);
    EXPECT_EQ(session.document()->project.camera.beats, std::vector<ZoomBeat>{handMade});
    {
        support::BackgroundProcess speaking({"paplay", "--device=mic_feed", voice.string()});
        spin(7500ms);
    }
    session.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return isPhase(session, EditorSession::Phase::Kind::editing); }, 30s))
        << session.lastError().value_or("").toStdString();
    EXPECT_FALSE(session.isRetaking());
    EXPECT_TRUE(session.isAnalysingSilence()) << "trimming is on: the new voice is analysed at once";
    ASSERT_TRUE(session.settle());
    EXPECT_FALSE(session.isAnalysingSilence());
    EXPECT_FALSE(session.lastError()) << session.lastError()->toStdString();

    // The same project on the new take.
    const Project& project = session.document()->project;
    EXPECT_EQ(project.id, edited.project.id);
    EXPECT_EQ(project.name, "Edited");
    const std::filesystem::path take = project.source.mediaURL.filePath();
    EXPECT_EQ(take.parent_path(), dir.path());
    EXPECT_TRUE(take.filename().string().starts_with("take-"));
    EXPECT_GT(project.source.duration, 7);
    EXPECT_TRUE(project.source.capturedMicrophone);
    EXPECT_FALSE(project.source.capturedSystemAudio);

    // What the views show of it: the report, no selected zoom, the hand-made zoom kept, the
    // captions' text gone, and the new voice's own silences under the cut playback.
    ASSERT_TRUE(session.retakeReport());
    EXPECT_EQ(session.retakeReport()->previousDuration, 6);
    EXPECT_EQ(session.retakeReport()->newDuration, project.source.duration);
    EXPECT_FALSE(session.selectedBeat());
    EXPECT_TRUE(std::any_of(project.camera.beats.begin(), project.camera.beats.end(),
                            [&](const ZoomBeat& beat) { return beat.id == handMade.id; }));
    EXPECT_TRUE(!project.captions || project.captions->cues.empty());
    ASSERT_TRUE(project.trim);
    EXPECT_NEAR(project.trim->sourceDuration(), project.source.duration, 0.1); // the voice track's own length
    EXPECT_GE(project.trim->removals().size(), 3u);
    EXPECT_NEAR(session.playback()->duration(), project.effectiveTrim().outputDuration(), 1e-6);
    EXPECT_EQ(session.audioTrackCount(), 1);
}

} // namespace
} // namespace ostraline::test
