// Putting a new recording under the open edit: a movie file chosen to replace the recording (also
// through a symbolic link), the report, what the new document keeps, and replacements that end
// after the document they were chosen for has gone.

#include "app/session/SessionOperationsSupport.hpp"
#include "audio/SilenceDetector.hpp"

#include <fstream>

namespace ostraline::test {
namespace {

// A scripted file chooser stands in for the movie dialog, so each test can decide which file the
// session is offered under an open document. The usual path is to adopt a document, queue an
// answer with choose, call replaceRecordingFromFile, and wait with settle, because the swap ends
// in a session task and not in the call. Results are then read from the document, the retake
// report and the error line. The last test passes by the dialog and hands a finished recording to
// applyRetake.
class Replacement : public testing::Test {
protected:
    void SetUp() override {
        session.setFileChooser(chooser.chooser());
        ASSERT_TRUE(makeMovie(original, {.seconds = 3}));
        // The replacement differs from the original in length (2.5 s against 3 s) and has a known
        // size of 320x180, 30 frames a second and one audio track, so a value left over from the
        // old recording would show.
        ASSERT_TRUE(
            support::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=2.5", "-f", "lavfi", "-i",
                                "sine=frequency=300:sample_rate=48000:duration=2.5", "-c:v", "libx264",
                                "-pix_fmt", "yuv420p", "-c:a", "aac", replacement.string()}));
    }

    // A document around the original movie with a selected hand-made zoom and captions.
    OstralineDocument editedDocument() const {
        OstralineDocument document = documentFor(original, 3, {{0.5, InputEvent::Kind::down, {10, 10}}});
        // Both flags start true so that a test can see them cleared when the new movie was not
        // captured by the session.
        document.project.source.capturedMicrophone = true;
        document.project.source.capturedSystemAudio = true;
        // The cut is 0.2 s long and ends at 0.3 s, well inside both movies, so the shorter
        // replacement still has room for it.
        document.project.manualCuts = {Span(Uuid(), 0.1, 0.3)};
        return document;
    }

    // The next movie dialog answers this (none: cancelled).
    void choose(std::optional<std::filesystem::path> path) { chooser.answer(std::move(path)); }

    // Declared first because the two paths below are built from it, and members are initialised in
    // this order. It is also destroyed last, so the files outlive the session.
    TempDir dir;
    std::filesystem::path original = dir / "take.mov";
    std::filesystem::path replacement = dir / "screencast.mp4";
    OperationsSession session;
    ScriptedChooser chooser;
};

TEST_F(Replacement, AMovieFileGoesUnderTheEditWithItsOwnSizeRateAndLength) {
    session.adoptDocument(editedDocument());
    ASSERT_TRUE(session.settle());
    const Uuid projectId = session.document()->project.id;
    // A fresh id is enough, since the test only looks at whether the selection is cleared.
    session.setSelectedBeat(Uuid());
    session.setLastError(QStringLiteral("an earlier error"));

    choose(replacement);
    session.replaceRecordingFromFile();
    ASSERT_TRUE(session.settle());
    ASSERT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(chooser.requests()[0].kind, FileRequest::Kind::movie);

    const Recording& source = session.document()->project.source;
    EXPECT_EQ(source.mediaURL, Url::fromFilePath(replacement));
    EXPECT_EQ(source.size.width, 320);
    EXPECT_EQ(source.size.height, 180);
    EXPECT_EQ(source.frameRate, 30);
    // The length is measured from the file, and an AAC frame of 1024 samples lasts about 0.021 s
    // at 48 kHz, so it need not be exactly 2.5.
    EXPECT_NEAR(source.duration, 2.5, 0.03);
    EXPECT_TRUE(source.inputEvents.empty());
    EXPECT_TRUE(session.document()->telemetry().empty());
    EXPECT_FALSE(source.capturedMicrophone);
    EXPECT_FALSE(source.capturedSystemAudio);
    // The edit stays: the same project, its cuts.
    EXPECT_EQ(session.document()->project.id, projectId);
    EXPECT_EQ(session.document()->project.manualCuts.size(), 1u);

    ASSERT_TRUE(session.retakeReport());
    // Exact, because the old length is the number the document was given, while the new one is
    // measured.
    EXPECT_EQ(session.retakeReport()->previousDuration, 3);
    EXPECT_NEAR(session.retakeReport()->newDuration, 2.5, 0.03);
    EXPECT_FALSE(session.selectedBeat());
    EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::editing);
    EXPECT_EQ(session.lastError(), QStringLiteral("an earlier error")) << "a replacement clears no error";

    // The refresh steps ran on the new movie; the audio texts describe a file nobody recorded, whose
    // own audio track is no cause for a warning.
    EXPECT_EQ(session.audioTrackCount(), 1);
    EXPECT_EQ(session.waveform().size(), std::size_t(EditorSession::waveformBuckets));
    // The kept cut from 0.1 to 0.3 s comes off the new movie: about 2.5 - 0.2 = 2.3 s.
    EXPECT_NEAR(session.playback()->duration(), source.duration - 0.2, 1e-9);
    EXPECT_FALSE(session.audioWarning()) << session.audioWarning()->toStdString();
    EXPECT_EQ(session.audioTrackSummary(),
              QStringLiteral("Requested: nothing · in the file: 1 audio track(s)"));
}

TEST_F(Replacement, AMovieChosenThroughALinkIsTakenFromWhereItLiesSoTheProjectSaves) {
    std::filesystem::create_directories(dir / "links");
    const auto link = dir / "links" / "latest.mp4";
    std::filesystem::create_symlink(replacement, link);
    session.adoptDocument(editedDocument());
    choose(link);
    session.replaceRecordingFromFile();
    ASSERT_TRUE(session.settle());

    EXPECT_EQ(session.document()->project.source.mediaURL,
              Url::fromFilePath(std::filesystem::canonical(replacement)));
    const auto package = dir / "Edited.ostraline";
    ASSERT_NO_THROW(session.document()->write(Url::fromFilePath(package)));
    const OstralineDocument saved = OstralineDocument::read(Url::fromFilePath(package));
    // The size is read through the saved document's own URL, so the movie must be reachable from
    // the written package.
    EXPECT_EQ(std::filesystem::file_size(saved.project.source.mediaURL.filePath()),
              std::filesystem::file_size(replacement));
}

TEST_F(Replacement, AFileThatCannotReplaceTheRecordingLeavesTheDocumentAsItWas) {
    const auto audioOnly = dir / "voice.m4a";
    ASSERT_TRUE(makeAudio(audioOnly, 1, 440));
    const auto broken = dir / "broken.mov";
    std::ofstream(broken) << "not a movie";
    struct Case {
        const char* name;
        std::filesystem::path movie;
        // Only the start is compared, as the rest of a message can hold a path or a library's own
        // text.
        QString errorStart;
    };
    const Case cases[] = {
        {"no video track", audioOnly, QStringLiteral("That file has no video track.")},
        {"not a movie", broken, QStringLiteral("failed: ")},
        {"gone since it was chosen", dir / "gone.mov", QStringLiteral("filesystem error: ")},
    };
    session.adoptDocument(editedDocument());
    ASSERT_TRUE(session.settle());
    const Url before = session.document()->project.source.mediaURL;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or the error of the case before could satisfy the check below.
        session.setLastError(std::nullopt);
        choose(c.movie);
        session.replaceRecordingFromFile();
        ASSERT_TRUE(session.settle());
        ASSERT_TRUE(session.lastError());
        EXPECT_TRUE(session.lastError()->startsWith(c.errorStart)) << session.lastError()->toStdString();
        EXPECT_EQ(session.document()->project.source.mediaURL, before);
        EXPECT_FALSE(session.retakeReport());
    }

    // A cancelled dialog changes nothing; without a document no dialog is shown.
    choose(std::nullopt);
    session.replaceRecordingFromFile();
    // Checked without settling: a cancelled dialog must not even start a task.
    EXPECT_EQ(session.tasks().running(), 0);
    OperationsSession closed;
    // This chooser has an answer ready, so an empty request list means that it was never asked,
    // not that it was cancelled.
    ScriptedChooser unasked({replacement});
    closed.setFileChooser(unasked.chooser());
    closed.replaceRecordingFromFile();
    EXPECT_TRUE(unasked.requests().empty());
}

TEST_F(Replacement, OnlyTheLastMovieChosenGoesInAndOnlyUnderTheEditItWasChosenFor) {
    const auto second = dir / "second.mov";
    ASSERT_TRUE(makeMovie(second, {.seconds = 2, .width = 96, .height = 54}));
    session.adoptDocument(editedDocument());
    choose(replacement);
    session.replaceRecordingFromFile();
    choose(second);
    // No settle between the two requests, so the second is made while the first may still be
    // loading. Width 96 against 320 tells which one went in.
    session.replaceRecordingFromFile();
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.document()->project.source.mediaURL, Url::fromFilePath(second));
    EXPECT_EQ(session.document()->project.source.size.width, 96);

    // Another project opened while the file loads keeps its own recording, and hears nothing of it.
    choose(replacement);
    session.replaceRecordingFromFile();
    OstralineDocument other = editedDocument();
    // Adopted before the pending load is settled. This document is built on the original movie, so
    // a late swap would show up as the replacement's URL.
    session.adoptDocument(other);
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.document()->project.id, other.project.id);
    EXPECT_EQ(session.document()->project.source.mediaURL, Url::fromFilePath(original));
    EXPECT_FALSE(session.lastError());
}

TEST_F(Replacement, WithTrimmingOnTheNewRecordingsSilencesAreFoundAtOnce) {
    const auto paused = dir / "paused.mov";
    ASSERT_TRUE(makePausedMovie(paused, 6));
    const SilenceTrim trimming{true, 0.08, 0.5, 0.1};
    OstralineDocument document = editedDocument();
    document.project.audio.silence = trimming;
    // A removal from 1 to 2 s in a 3 s recording means nothing in the 6 s one that follows, so it
    // must not survive the swap.
    document.project.trim = TimeMap({{1, 2}}, 3); // the old voice's pauses
    session.adoptDocument(document);
    ASSERT_TRUE(session.settle());

    Recording retake(Url::fromFilePath(paused), {64, 36}, 10, 6, {{1.0, InputEvent::Kind::down, {5, 5}}});
    session.applyRetake(retake);
    // These checks come before settle on purpose: the old trim is dropped and the analysis is
    // started within the call itself.
    EXPECT_FALSE(session.document()->project.trim) << "the old silences are gone";
    EXPECT_TRUE(session.isAnalysingSilence());
    EXPECT_EQ(session.document()->telemetry().size(), 1u);
    ASSERT_TRUE(session.settle());
    ASSERT_TRUE(session.document()->project.trim);
    // The expected silences come from running the detector directly on the same file with the same
    // settings, so the test holds no times of its own.
    EXPECT_EQ(session.document()->project.trim->removals(),
              SilenceDetector().detect(paused, trimming).removals());
    EXPECT_TRUE(session.retakeReport());
}

} // namespace
} // namespace ostraline::test
