// The session's audio operations on real movies: the texts the audio views show, the music bed, and
// silence trimming with its analysis, including work that ends after its document was replaced.

#include "app/session/SessionOperationsSupport.hpp"
#include "audio/SilenceDetector.hpp"

#include <QSignalSpy>
#include <fstream>

namespace ostraline::test {
namespace {

// Runs the session's audio operations on documents built in memory and, where sound has to be
// read, on small movies made in a temporary directory. Adopting a document, choosing music and
// analysing silence can start background tasks, so tests call settle() before reading what a task
// produces, and look at running() or the busy flag where the start itself matters. Expected
// silences come from running SilenceDetector directly on the same file with the same settings.
// documentWithSources() names a movie that need not exist, which is enough for texts taken from
// the document's own data.
OstralineDocument documentWithSources(bool systemAudio, bool microphone,
                                      std::vector<InputEvent> telemetry = {}) {
    OstralineDocument document = documentFor("/nowhere/take.mov", 120, std::move(telemetry));
    document.project.source.capturedSystemAudio = systemAudio;
    document.project.source.capturedMicrophone = microphone;
    return document;
}

// The warning weighs the sources asked for against the tracks found. Both sources mean two tracks,
// so a single one is taken as a missing voice, while one track is complete for the microphone
// alone. A count of zero gives the same text whatever was asked for. Before the count is known,
// only a recording with neither source enabled is warned about here.
TEST(EditorSessionAudio, TheWarningAndTheSummaryFollowTheSourcesAskedForAndTheTracksCounted) {
    struct Case {
        const char* name;
        bool systemAudio;
        bool microphone;
        // No value means that the tracks are not counted yet, which the summary shows as "…"; 0 is
        // a finished count that found none.
        std::optional<int> tracks;
        std::optional<QString> warning;
        QString summary;
    };
    const QString micWarning = QStringLiteral(
        "The microphone was requested but no voice track was recorded. Check the input device in your "
        "desktop's Sound settings, then relaunch.");
    const QString noTrack = QStringLiteral(
        "This recording has no audio track at all. Enable System audio or Microphone before recording.");
    const Case cases[] = {
        {"both asked for, two tracks", true, true, 2, std::nullopt,
         QStringLiteral("Requested: system + microphone · in the file: 2 audio track(s)")},
        {"both asked for, one track", true, true, 1, micWarning,
         QStringLiteral("Requested: system + microphone · in the file: 1 audio track(s)")},
        {"both asked for, not counted yet", true, true, std::nullopt, std::nullopt,
         QStringLiteral("Requested: system + microphone · in the file: … audio track(s)")},
        {"microphone alone, one track", false, true, 1, std::nullopt,
         QStringLiteral("Requested: microphone · in the file: 1 audio track(s)")},
        {"system audio alone", true, false, 1,
         QStringLiteral(
             "No voice here: the microphone was off. Tick Microphone on the record screen before recording."),
         QStringLiteral("Requested: system · in the file: 1 audio track(s)")},
        {"neither, not counted yet", false, false, std::nullopt,
         QStringLiteral("This recording has no audio — neither source was enabled."),
         QStringLiteral("Requested: nothing · in the file: … audio track(s)")},
        {"both asked for, no track", true, true, 0, noTrack,
         QStringLiteral("Requested: system + microphone · in the file: 0 audio track(s)")},
        {"neither, no track", false, false, 0, noTrack,
         QStringLiteral("Requested: nothing · in the file: 0 audio track(s)")},
        {"neither, a movie file with its own audio", false, false, 2, std::nullopt,
         QStringLiteral("Requested: nothing · in the file: 2 audio track(s)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationsSession session;
        session.adoptDocument(documentWithSources(c.systemAudio, c.microphone));
        // Lets the work started by adopting the document end first, so that nothing still running
        // can alter the count set by hand below.
        ASSERT_TRUE(session.settle());
        session.setAudioTrackCount(c.tracks);
        EXPECT_EQ(session.audioWarning(), c.warning);
        EXPECT_EQ(session.audioTrackSummary(), c.summary);
    }

    // A session without a document still answers each of these calls, with a fixed text, zero or
    // no value.
    OperationsSession empty;
    EXPECT_FALSE(empty.audioWarning());
    EXPECT_EQ(empty.audioTrackSummary(), QStringLiteral("No recording"));
    EXPECT_EQ(empty.clickCount(), 0);
    EXPECT_FALSE(empty.trimSummary());
}

TEST(EditorSessionAudio, ClicksAreTheButtonPressesOfTheTelemetry) {
    OperationsSession session;
    session.adoptDocument(documentWithSources(true, true,
                                              {{0.1, InputEvent::Kind::move, {1, 1}},
                                               {0.2, InputEvent::Kind::down, {1, 1}},
                                               {0.3, InputEvent::Kind::up, {1, 1}},
                                               {0.4, InputEvent::Kind::keyPress, {1, 1}},
                                               {0.5, InputEvent::Kind::down, {1, 1}}}));
    // The presses at 0.2 and 0.5 count. The release at 0.3 does not, or one click would count
    // twice, and neither do the move and the key press. The number is there before settle(), as it
    // needs no background work.
    EXPECT_EQ(session.clickCount(), 2);
    ASSERT_TRUE(session.settle());
}

TEST(EditorSessionAudio, TheTrimSummaryCountsTheStoredSilencesAlone) {
    struct Case {
        const char* name;
        bool enabled;
        std::optional<TimeMap> trim;
        // The recording's length is kept apart from the length inside the TimeMap. In the case
        // with 0 here, the map still removes 1 of its 2 seconds and leaves 1.0s to export, while
        // the share is given as 0% instead of dividing by zero.
        double duration;
        // The cut from 20 to 40 would take out another 20 seconds, yet the expected text is the
        // same as without it.
        std::vector<Span> manualCuts;
        std::optional<QString> summary;
    };
    // Removes 4 + 4.34 + 4 = 12.34 seconds, shown as 12.3s. That is 10.28% of 120, shown as 10%,
    // and leaves 107.66 seconds, shown as 107.7s.
    const TimeMap three({{10, 14}, {50, 54.34}, {90, 94}}, 120);
    const Case cases[] = {
        {"three silences of a two-minute take",
         true,
         three,
         120,
         {},
         QStringLiteral("3 cuts · 12.3s removed (10%) · exports at 107.7s")},
        {"manual cuts do not enter it",
         true,
         three,
         120,
         {Span(Uuid(), 20, 40)},
         QStringLiteral("3 cuts · 12.3s removed (10%) · exports at 107.7s")},
        {"a recording without length",
         true,
         TimeMap({{0, 1}}, 2),
         0,
         {},
         QStringLiteral("1 cuts · 1.0s removed (0%) · exports at 1.0s")},
        {"trimming off", false, three, 120, {}, std::nullopt},
        {"no stored silences", true, std::nullopt, 120, {}, std::nullopt},
        {"stored silences that remove nothing", true, TimeMap::identity(120), 120, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationsSession session;
        OstralineDocument document = documentWithSources(true, true);
        document.project.audio.silence.isEnabled = c.enabled;
        document.project.trim = c.trim;
        document.project.source.duration = c.duration;
        document.project.manualCuts = c.manualCuts;
        session.adoptDocument(document);
        // Read before settle(): the summary comes from the stored silences and needs no analysis.
        EXPECT_EQ(session.trimSummary(), c.summary);
        ASSERT_TRUE(session.settle());
    }
}

TEST(EditorSessionAudio, AChosenMusicFileBecomesTheBedWithItsStartingValuesAndACancelChangesNothing) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    // Two extensions on purpose: the bed's name loses the last one alone and stays "Night
    // Drive.mp3".
    const auto music = dir / "Night Drive.mp3.m4a";
    ASSERT_TRUE(makeMovie(movie));
    ASSERT_TRUE(makeAudio(music, 1, 220));
    OperationsSession session;
    session.adoptDocument(documentFor(movie, 3));
    ASSERT_TRUE(session.settle());

    // Answers are given in order: the first dialog is cancelled, the second returns the music
    // file.
    ScriptedChooser chooser({std::nullopt, music});
    session.setFileChooser(chooser.chooser());
    // Created after the session has settled, so changes from opening the document are not counted.
    QSignalSpy documentChanges(&session, &EditorSession::documentChanged);
    session.chooseMusic();
    ASSERT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(chooser.requests()[0].kind, FileRequest::Kind::music);
    EXPECT_EQ(documentChanges.count(), 0) << "a cancelled dialog changes nothing";
    EXPECT_EQ(session.tasks().running(), 0) << "and reloads nothing";

    session.chooseMusic();
    // Asserted because the bed is dereferenced on the next line.
    ASSERT_TRUE(session.document()->project.audio.music);
    // A reference into the open document, good until the music is replaced or removed; it is not
    // used after setMusic() below.
    const MusicBed& bed = *session.document()->project.audio.music;
    EXPECT_EQ(bed.url, Url::fromFilePath(music));
    EXPECT_EQ(bed.name, "Night Drive.mp3");
    EXPECT_EQ(bed.gain, 0.35);
    EXPECT_EQ(bed.fadeIn, 1.0);
    EXPECT_EQ(bed.fadeOut, 2.0);
    EXPECT_TRUE(bed.loops);
    EXPECT_EQ(bed.duckUnderVoice, 0.8);
    EXPECT_EQ(bed.startOffset, 0);
    EXPECT_EQ(session.tasks().running(), 1) << "the playback reload";
    ASSERT_TRUE(session.settle());

    session.setMusic(std::nullopt);
    EXPECT_FALSE(session.document()->project.audio.music);
    ASSERT_TRUE(session.settle());

    // Without a document the dialog still asks, and nothing is stored.
    OperationsSession closed;
    // Adds a third answer to the same chooser, whose list of requests keeps growing: two from the
    // first session and one from this one make three.
    chooser.answer(music);
    closed.setFileChooser(chooser.chooser());
    closed.chooseMusic();
    EXPECT_EQ(chooser.requests().size(), 3u);
    EXPECT_FALSE(closed.document());
}

// Gives each test its own directory with a six-second movie that has pauses in its sound. The
// directory is declared before the path because the path is built from it. If the movie cannot be
// made, the assertion in SetUp() keeps the test body from running.
class SilenceTrimming : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(makePausedMovie(movie, 6)); }

    // Returns a new value on each call, so a test can alter its copy and still compare with these
    // settings.
    static SilenceTrim on() { return {true, 0.08, 0.5, 0.1}; }

    TempDir dir;
    std::filesystem::path movie = dir / "paused.mov";
};

TEST_F(SilenceTrimming, SwitchingItOnAnalysesOnceAndTheSilencesStayWhenItGoesOffAndOnAgain) {
    OperationsSession session;
    session.adoptDocument(documentFor(movie, 6));
    ASSERT_TRUE(session.settle());
    // Created once the document has settled, so the counts below belong to setSilence() alone.
    QSignalSpy analysing(&session, &EditorSession::isAnalysingSilenceChanged);

    // A short analysis can end before setSilence() returns: count the flag's changes instead of
    // sampling it.
    session.setSilence(on());
    ASSERT_TRUE(session.settle());
    EXPECT_FALSE(session.isAnalysingSilence());
    // One analysis changes the flag twice, on at its start and off at its end; a second run would
    // make it four.
    EXPECT_EQ(analysing.count(), 2);
    EXPECT_FALSE(session.lastError());
    // The same detector, file and settings, run directly, give the silences that the session has
    // to have stored.
    const auto expected = SilenceDetector().detect(movie, on());
    // Guards the comparison below: if the detector found nothing, it would prove little.
    ASSERT_FALSE(expected.isIdentity());
    ASSERT_TRUE(session.document()->project.trim);
    EXPECT_EQ(session.document()->project.trim->removals(), expected.removals());
    EXPECT_EQ(session.document()->project.audio.silence, on());
    // The refresh steps ran on the new silences: playback and the waveform are cut.
    EXPECT_NEAR(session.playback()->duration(), expected.outputDuration(), 1e-9);
    EXPECT_TRUE(session.trimSummary());

    SilenceTrim off = on();
    off.isEnabled = false;
    session.setSilence(off);
    // The summary goes away as soon as trimming is off, even though the silences themselves are
    // kept.
    EXPECT_FALSE(session.trimSummary());
    EXPECT_TRUE(session.document()->project.trim) << "switching off keeps the stored silences";
    session.setSilence(on());
    // Starting an analysis would raise the flag and bring the count to 3.
    EXPECT_EQ(analysing.count(), 2) << "switching on again uses them";
    SilenceTrim stricter = on();
    stricter.threshold = 0.2;
    session.setSilence(stricter);
    EXPECT_EQ(analysing.count(), 2) << "a new threshold waits for Re-analyse";
    ASSERT_TRUE(session.settle());
    // Counted again after the tasks have ended, in case a run started late.
    EXPECT_EQ(analysing.count(), 2);
}

TEST_F(SilenceTrimming, ReanalysingTwiceQuicklyStartsOneAnalysis) {
    OperationsSession session;
    session.adoptDocument(documentFor(movie, 6));
    ASSERT_TRUE(session.settle());
    // Planted so that the check below can show that starting an analysis clears an earlier
    // message.
    session.setLastError(QStringLiteral("an old error"));
    session.analyseSilence();
    session.analyseSilence();
    // The second call came while the first run was still under way and added no task of its own.
    EXPECT_EQ(session.tasks().running(), 1);
    EXPECT_FALSE(session.lastError());
    ASSERT_TRUE(session.settle());
    EXPECT_FALSE(session.isAnalysingSilence());
}

TEST_F(SilenceTrimming, AnAnalysisSaysWhenItFindsNothingAndWhenItFails) {
    // A steady tone has no pause; a file that is no movie cannot be read.
    const auto steady = dir / "steady.mov";
    ASSERT_TRUE(makeMovie(steady, {.seconds = 3}));
    const auto broken = dir / "broken.mov";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the session opens the file.
    std::ofstream(broken) << "not a movie";
    // Silences stored before the analysis, which tell the two outcomes apart: a run that finds
    // nothing removes them, a run that fails leaves them in place.
    const TimeMap earlier({{0.5, 1.5}}, 3);

    struct Case {
        const char* name;
        std::filesystem::path movie;
        std::optional<TimeMap> trimAfter;
        // Compared as a prefix, because the failure text goes on with details that the test does
        // not fix.
        QString errorStart;
    };
    const Case cases[] = {
        {"nothing to cut", steady, std::nullopt,
         QStringLiteral("No silence long enough to cut. Try a shorter minimum or a higher threshold.")},
        {"unreadable", broken, earlier, QStringLiteral("Could not analyse audio: failed: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationsSession session;
        OstralineDocument document = documentFor(c.movie, 3);
        document.project.audio.silence = on();
        document.project.trim = earlier;
        session.adoptDocument(document);
        ASSERT_TRUE(session.settle()); // the preview mix of a broken movie fails on its own
        session.analyseSilence();
        ASSERT_TRUE(session.settle());
        EXPECT_FALSE(session.isAnalysingSilence());
        ASSERT_TRUE(session.lastError());
        EXPECT_TRUE(session.lastError()->startsWith(c.errorStart)) << session.lastError()->toStdString();
        // Checks whether silences are stored at all, not which ones.
        EXPECT_EQ(session.document()->project.trim.has_value(), c.trimAfter.has_value());
    }
}

TEST_F(SilenceTrimming, AnAnalysisEndingAfterItsDocumentWasReplacedIsDroppedAndHoldsNothingUp) {
    const auto other = dir / "other.mov";
    ASSERT_TRUE(makePausedMovie(other, 4));
    OperationsSession session;
    session.adoptDocument(documentFor(movie, 6));
    ASSERT_TRUE(session.settle());

    session.analyseSilence();
    OstralineDocument next = documentFor(other, 4);
    // These settings are also the ones given to the detector for the expected result, so the two
    // can be compared.
    next.project.audio.silence = on();
    session.adoptDocument(next); // an open while the first analysis runs
    // The new document starts without silences, so whatever is stored at the end was put there
    // after it was opened.
    EXPECT_FALSE(session.document()->project.trim);

    // The new document may be analysed at once: the first run's result will be dropped.
    session.analyseSilence();
    // The flag has to be up for the new document's own run, even if the first one has not ended
    // yet.
    EXPECT_TRUE(session.isAnalysingSilence());
    ASSERT_TRUE(session.settle());
    EXPECT_FALSE(session.isAnalysingSilence());
    EXPECT_FALSE(session.lastError());
    ASSERT_TRUE(session.document()->project.trim);
    // The silences match other.mov, so the run on the first movie did not write its result here,
    // whichever of the two ended last.
    EXPECT_EQ(session.document()->project.trim->removals(), SilenceDetector().detect(other, on()).removals());

    // Alone, a dropped run still lowers the busy flag, and says nothing.
    OperationsSession alone;
    // No settle() before the analysis this time, and the second document is not analysed, so the
    // dropped run is the only one that can lower the flag.
    alone.adoptDocument(documentFor(movie, 6));
    alone.analyseSilence();
    alone.adoptDocument(documentFor(other, 4));
    ASSERT_TRUE(alone.settle());
    // If a dropped run left the flag up, the session would look busy for good.
    EXPECT_FALSE(alone.isAnalysingSilence());
    // The result belonged to the first movie and must not end up in the document that took its
    // place.
    EXPECT_FALSE(alone.document()->project.trim);
    EXPECT_FALSE(alone.lastError());
}

} // namespace
} // namespace ostraline::test
