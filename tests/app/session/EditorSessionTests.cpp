// The editor session with real documents around movies made at test time: its state and the rule by
// which changes reach the views, the edit path, the refresh steps and the task guard.

#include "app/support/AppTestSupport.hpp"
#include "audio/AudioRenderer.hpp"
#include "captions/CaptionTranscriber.hpp"
#include "media/MediaError.hpp"
#include "model/OperationCancelled.hpp"
#include "session/EditorSession.hpp"

#include <QSignalSpy>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

namespace ostraline::test {
namespace {

// The session, with its protected operations open to the tests.
class TestSession : public EditorSession {
public:
    TestSession()
        : EditorSession(Options{{"null"}, {}}) {}
    using EditorSession::runTask;
    using EditorSession::setAudioTrackCount;
    using EditorSession::setPhase;
    using EditorSession::setWaveform;

    // Waits up to 20 seconds for the running tasks to end. Tests assert the result before they
    // read anything a task delivers, so a timeout stops them there.
    bool settle() { return tasks().waitForIdle(20s); }
};

// Each time yields two events, a move and then a press 0.01 s later, in rising order if the times
// rise. {1.0} gives 2 events; {0.5, 2.0} gives 4, the last at 2.01.
std::vector<InputEvent> clicksAt(std::initializer_list<double> times) {
    std::vector<InputEvent> events;
    for (double t : times) {
        events.push_back({t, InputEvent::Kind::move, {10, 10}});
        events.push_back({t + 0.01, InputEvent::Kind::down, {10, 10}});
    }
    return events;
}

TEST(EditorSession, ANewSessionStartsIdleWithNothingOpen) {
    TestSession session;
    EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::idle);
    EXPECT_FALSE(session.document());
    EXPECT_FALSE(session.packageURL());
    EXPECT_FALSE(session.lastError());
    EXPECT_FALSE(session.lastExportURL());
    EXPECT_TRUE(session.capturesSystemAudio());
    EXPECT_FALSE(session.capturesMicrophone());
    EXPECT_TRUE(session.capturedWithAudio());
    EXPECT_FALSE(session.cursorSampler());
    EXPECT_FALSE(session.isRenderingAudioPreview());
    EXPECT_TRUE(session.waveform().empty());
    EXPECT_FALSE(session.audioTrackCount());
    EXPECT_FALSE(session.selectionStart());
    EXPECT_FALSE(session.selectedBeat());
    EXPECT_FALSE(session.retakeReport());
    // Compared with the transcriber's own answers, not with fixed names, so the test holds
    // whatever locales the machine offers.
    EXPECT_EQ(session.captionLocale(), CaptionTranscriber::defaultLocale());
    EXPECT_EQ(session.captionLocales(), CaptionTranscriber::onDeviceLocales());
    // The playback object exists before any document does; it just has no length and no video
    // output.
    ASSERT_NE(session.playback(), nullptr);
    EXPECT_EQ(session.playback()->duration(), 0.0);
    EXPECT_FALSE(session.playback()->videoOutput());
}

// Each row assigns values to a new session and counts one signal. Most setters compare with the
// stored value first and stay silent when it is equal; the phase and the document signal on every
// write.
TEST(EditorSession, AnEqualValueNotifiesNobodyAndPhaseAndDocumentAlwaysNotify) {
    struct Case {
        const char* name;
        // A pointer to a member signal lets one table cover different properties, as the spy
        // accepts any of them.
        void (EditorSession::*signal)();
        std::function<void(TestSession&)> assign;
        int notifications;
    };
    const Uuid beat;
    const RetakeSwap::Report report{10, 12, 1, 2, false};
    const Case cases[] = {
        {"microphone stays off", &EditorSession::capturesMicrophoneChanged,
         [](TestSession& s) { s.setCapturesMicrophone(false); }, 0},
        {"microphone on", &EditorSession::capturesMicrophoneChanged,
         [](TestSession& s) { s.setCapturesMicrophone(true); }, 1},
        {"system audio stays on", &EditorSession::capturesSystemAudioChanged,
         [](TestSession& s) { s.setCapturesSystemAudio(true); }, 0},
        {"the same beat twice", &EditorSession::selectedBeatChanged,
         [beat](TestSession& s) {
             s.setSelectedBeat(beat);
             s.setSelectedBeat(beat);
         },
         1},
        {"the same mark twice", &EditorSession::selectionStartChanged,
         [](TestSession& s) {
             // None to 1.5 notifies, 1.5 to 1.5 does not, and 1.5 to none does: two in all.
             s.setSelectionStart(1.5);
             s.setSelectionStart(1.5);
             s.setSelectionStart(std::nullopt);
         },
         2},
        {"the same error text twice", &EditorSession::lastErrorChanged,
         [](TestSession& s) {
             s.setLastError(QStringLiteral("Could not open."));
             s.setLastError(QStringLiteral("Could not open."));
         },
         1},
        {"no error stays none", &EditorSession::lastErrorChanged,
         [](TestSession& s) { s.setLastError(std::nullopt); }, 0},
        {"the same caption locale", &EditorSession::captionLocaleChanged,
         [](TestSession& s) { s.setCaptionLocale(s.captionLocale()); }, 0},
        {"an equal retake report", &EditorSession::retakeReportChanged,
         [report](TestSession& s) {
             s.setRetakeReport(report);
             s.setRetakeReport(report);
         },
         1},
        {"an equal waveform", &EditorSession::waveformChanged,
         [](TestSession& s) {
             s.setWaveform({0.5f, 1});
             s.setWaveform({0.5f, 1});
         },
         1},
        {"a waveform with a NaN always differs", &EditorSession::waveformChanged,
         [](TestSession& s) {
             // A NaN is unequal even to itself, so two vectors that hold one never compare equal
             // and the second write notifies too.
             s.setWaveform({std::nanf(""), 1});
             s.setWaveform({std::nanf(""), 1});
         },
         2},
        {"the same track count", &EditorSession::audioTrackCountChanged,
         [](TestSession& s) {
             s.setAudioTrackCount(2);
             s.setAudioTrackCount(2);
         },
         1},
        {"editing while editing", &EditorSession::phaseChanged,
         [](TestSession& s) {
             // The session starts idle, so the first call is a real change. The second changes
             // nothing and is still announced.
             s.setPhase(EditorSession::Phase::editing());
             s.setPhase(EditorSession::Phase::editing());
         },
         2},
        {"every write of the document", &EditorSession::documentChanged,
         [](TestSession& s) {
             // No document is open here, and the signal is still sent for each call.
             s.editProject([](Project&) {});
             s.editProject([](Project&) {});
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each row, so the counts start from the known defaults and not from
        // what the row before left.
        TestSession session;
        // The spy has to be connected before the assignment, or it would miss the signals it
        // counts.
        QSignalSpy spy(&session, c.signal);
        c.assign(session);
        EXPECT_EQ(spy.count(), c.notifications);
    }
}

TEST(EditorSession, TheEditPathChangesTheOpenDocumentInPlaceAndSkipsWithoutOne) {
    TestSession session;
    QSignalSpy documentChanges(&session, &EditorSession::documentChanged);

    bool ran = false;
    session.editProject([&](Project& project) {
        ran = true;
        project.canvas.inset = 0.2;
    });
    // Without a document the edit function is not called at all, yet the attempt still sends
    // documentChanged once and sets no error.
    EXPECT_FALSE(ran);
    EXPECT_FALSE(session.document());
    EXPECT_FALSE(session.lastError());
    EXPECT_EQ(documentChanges.count(), 1);

    TempDir dir;
    const auto movie = dir / "movie.mov";
    ASSERT_TRUE(makeMovie(movie));
    session.adoptDocument(documentFor(movie, 3.0));
    ASSERT_TRUE(session.settle());
    // Adopting the document has already notified; only the two edits below should be counted.
    documentChanges.clear();

    session.editProject([](Project& project) { project.canvas.inset = 0.2; });
    // Telemetry lies outside the project, so it is edited through the document. Taking it by
    // editTelemetry is what telemetryChanged reports afterwards.
    session.editDocument([](OstralineDocument& document) { document.editTelemetry() = clicksAt({1.0}); });
    EXPECT_EQ(documentChanges.count(), 2);
    EXPECT_DOUBLE_EQ(session.document()->project.canvas.inset, 0.2);
    EXPECT_EQ(session.document()->telemetry().size(), 2u);
    EXPECT_TRUE(session.document()->telemetryChanged());
}

TEST(EditorSession, ANewDocumentRunsTheRefreshStepsInOrderThenEdits) {
    TempDir dir;
    const auto movie = dir / "take.mov";
    // Two tones make two audio tracks, the number the track count must reach below.
    ASSERT_TRUE(makeMovie(movie, {.seconds = 3, .tones = {440, 660}}));
    TestSession session;

    std::vector<std::string> order;
    // The start value of -1 cannot be a real count, so it would show that the phase signal never
    // came.
    int runningAtEditing = -1;
    bool samplerAtEditing = false;
    QObject::connect(&session, &EditorSession::documentChanged, [&] { order.push_back("document"); });
    QObject::connect(&session, &EditorSession::cursorSamplerChanged, [&] { order.push_back("cursor"); });
    QObject::connect(&session, &EditorSession::audioTrackCountChanged, [&] { order.push_back("tracks"); });
    QObject::connect(&session, &EditorSession::waveformChanged, [&] { order.push_back("waveform"); });
    // The state is noted inside the signal, because once the tasks have settled it can no longer
    // be seen what was running when editing began.
    QObject::connect(&session, &EditorSession::phaseChanged, [&] {
        order.push_back("editing");
        runningAtEditing = session.tasks().running();
        samplerAtEditing = session.cursorSampler() != nullptr;
    });

    session.adoptDocument(documentFor(movie, 3.0, clicksAt({0.5, 2.0})));
    // The cursor is rebuilt at once; the reload, the track count and the waveform are under way
    // when the phase becomes editing.
    EXPECT_EQ(order, (std::vector<std::string>{"document", "cursor", "editing"}));
    EXPECT_TRUE(samplerAtEditing);
    EXPECT_EQ(runningAtEditing, 3);
    EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::editing);

    ASSERT_TRUE(session.settle());
    // Track count and waveform are delivered by tasks, so they are read only after settling.
    EXPECT_EQ(session.audioTrackCount(), 2);
    ASSERT_EQ(session.waveform().size(), std::size_t(EditorSession::waveformBuckets));
    // The waveform is scaled so that its loudest bucket is 1, whatever the level of the tones.
    EXPECT_FLOAT_EQ(*std::max_element(session.waveform().begin(), session.waveform().end()), 1.0f);
    EXPECT_DOUBLE_EQ(session.playback()->duration(), 3.0);
    ASSERT_TRUE(session.playback()->plan());
    // A new project's audio settings need processing: playback has the preview mix.
    EXPECT_EQ(session.playback()->plan()->audio, PlaybackPlan::Audio::processedMix);
    EXPECT_FALSE(session.lastError());

    // A cut over every input event leaves the pointer where the events left it, from the cut's end;
    // the waveform and playback follow the cut.
    session.editProject([](Project& project) { project.manualCuts.push_back(Span(Uuid(), 0.2, 2.5)); });
    session.rebuildCursor();
    session.reloadPlayback(true);
    session.loadWaveform();
    ASSERT_TRUE(session.cursorSampler());
    const std::optional<CursorFrame> pointer = session.cursorSampler()->frame(0.5);
    ASSERT_TRUE(pointer);
    // Positions are fractions of the 64x36 picture: the events at (10, 10) become about 0.156
    // across and 0.278 down.
    EXPECT_NEAR(pointer->position.x, 10.0 / 64, 1e-6);
    EXPECT_NEAR(pointer->position.y, 10.0 / 36, 1e-6);
    ASSERT_TRUE(session.settle());
    // 3 s less the 2.3 s cut leaves 0.7 s.
    EXPECT_NEAR(session.playback()->duration(), 0.7, 1e-9);
    EXPECT_EQ(session.waveform().size(), std::size_t(EditorSession::waveformBuckets));
}

TEST(EditorSession, AnUnreadableMovieCountsNoTracksAndHasNoWaveformWithoutAnError) {
    TempDir dir;
    const auto movie = dir / "broken.mov";
    std::ofstream(movie) << "not a movie at all";
    TestSession session;
    // Audio that needs no processing: no preview mix is tried (whose failure would be reported).
    OstralineDocument document = documentFor(movie, 3.0);
    document.project.audio.enhanceVoice = false;
    document.project.audio.ducking = 0;
    document.project.audio.normalize = false;
    // Guards the premise of the test: if these settings still needed processing, a failed mix
    // could set the error line and the checks below would fail for another reason.
    ASSERT_TRUE(document.project.audio.isPassthrough());
    session.adoptDocument(document);
    ASSERT_TRUE(session.settle());
    // Zero and not empty: the count was tried and found nothing, whereas a session without a
    // document has no count at all.
    EXPECT_EQ(session.audioTrackCount(), 0);
    EXPECT_TRUE(session.waveform().empty());
    EXPECT_FALSE(session.lastError());
    EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::editing);
}

TEST(EditorSession, TheNewestWaveformAndTrackCountWinOverOlderSlowerOnes) {
    TempDir dir;
    // The first document's audio takes far longer to read than the second's.
    const auto longMovie = dir / "long.mov";
    const auto shortMovie = dir / "short.mov";
    // One frame a second keeps the picture cheap to make, while two tracks of 240 s keep the audio
    // slow to read.
    ASSERT_TRUE(makeMovie(longMovie, {.seconds = 240, .fps = 1, .tones = {440, 660}, .numbered = false}));
    ASSERT_TRUE(makeMovie(shortMovie, {.seconds = 1, .tones = {330}}));
    // Rendered directly with the same number of buckets and no cut, as the reference for what the
    // session must end up with.
    const auto expected = AudioRenderer().waveform(shortMovie, EditorSession::waveformBuckets, std::nullopt);

    TestSession session;
    session.adoptDocument(documentFor(longMovie, 240));
    // Adopted without settling, so the first document's tasks are still under way and may finish
    // after the second's.
    session.adoptDocument(documentFor(shortMovie, 1));
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.waveform(), expected);
    // The long movie has two tracks, so a late result from it would show as 2.
    EXPECT_EQ(session.audioTrackCount(), 1);

    // The same document asked twice: the later request decides, whichever ends last.
    session.editProject([](Project& project) { project.manualCuts.push_back(Span(Uuid(), 0.2, 0.6)); });
    // This request is made with a cut of 0.4 s in place and the next one without it. Only the
    // later one can match the uncut reference.
    session.loadWaveform();
    session.editProject([](Project& project) { project.manualCuts.clear(); });
    session.loadWaveform();
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.waveform(), expected);
}

TEST(EditorSession, WithoutADocumentTheStepsClearAtOnceAndStartNothing) {
    TestSession session;
    // Filled by hand first, since a new session is empty anyway and clearing would not show.
    session.setWaveform({1, 0.5f});
    session.setAudioTrackCount(2);
    session.rebuildCursor();
    session.reloadPlayback(true);
    session.probeAudioTracks();
    session.loadWaveform();
    // Read without settling: the steps must not start a task, and the fields are already cleared
    // when the calls return.
    EXPECT_EQ(session.tasks().running(), 0);
    EXPECT_TRUE(session.waveform().empty());
    EXPECT_FALSE(session.audioTrackCount());
    EXPECT_FALSE(session.cursorSampler());
    EXPECT_FALSE(session.playback()->plan());
}

// Throws on the worker, so the exception has to travel back through co_await before it leaves the
// task. The pointer is captured by value and does not depend on the caller's copy.
QCoro::Task<> throwOnWorker(std::exception_ptr error) {
    auto work = [error] { std::rethrow_exception(error); };
    co_await onWorker(work);
}

QCoro::Task<> throwAtOnce(std::exception_ptr error) {
    std::rethrow_exception(error);
    // Never reached, but it is what makes this function a coroutine. Without it the exception
    // would leave the plain call, before runTask had a task to watch.
    co_return;
}

TEST(EditorSession, WhateverATaskThrowsBecomesTheErrorLineButACancellation) {
    struct Case {
        const char* name;
        // A function that makes the task, not the task itself, so that each one begins only when
        // its own session is there to run it.
        std::function<QCoro::Task<>()> task;
        // None means that the error line must stay empty, as for a cancellation.
        std::optional<QString> error;
    };
    // Exception pointers let unrelated types share one table, among them the plain int in the last
    // row, which has no message to show and so gets the general text.
    const auto readFailed =
        std::make_exception_ptr(AudioRenderer::RenderError(RenderErrorKind::readFailed, "bad header"));
    const auto mediaFailed = std::make_exception_ptr(MediaError("cannot open /x.mov: No such file"));
    const auto cancelled = std::make_exception_ptr(OperationCancelled());
    const Case cases[] = {
        {"an engine error on a worker", [=] { return throwOnWorker(readFailed); },
         QStringLiteral("readFailed: bad header")},
        {"a media error before the first wait", [=] { return throwAtOnce(mediaFailed); },
         QStringLiteral("failed: cannot open /x.mov: No such file")},
        {"a cancellation on a worker", [=] { return throwOnWorker(cancelled); }, std::nullopt},
        {"something that is no exception class", [] { return throwAtOnce(std::make_exception_ptr(7)); },
         QStringLiteral("An unknown error occurred.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession session;
        session.runTask(c.task());
        ASSERT_TRUE(session.settle());
        EXPECT_EQ(session.lastError(), c.error);
    }
}

// The weak pointer turns null when the session is destroyed, so it can be tested after the wait.
// The flag is a plain pointer and must outlive the task.
QCoro::Task<> waitThenTouch(QPointer<TestSession> session, bool* resumed) {
    // The wait hands control back to the test, which uses the time to destroy the session.
    co_await QCoro::sleepFor(100ms);
    *resumed = true;
    if (!session) co_return; // the session went away while the task waited
    session->setLastError(QStringLiteral("should not happen"));
}

TEST(EditorSession, ATaskOutlivingItsSessionTouchesNothing) {
    // Declared outside the inner block, because the task writes to it after the session is gone.
    bool resumed = false;
    {
        TestSession session;
        session.runTask(waitThenTouch(QPointer<TestSession>(&session), &resumed));
        // Shows that the task is still waiting when the block ends and the session is destroyed.
        EXPECT_EQ(session.tasks().running(), 1);
    }
    // Waits for the task to really resume. Otherwise the test could end before the null check had
    // run, and the flag would be gone when the task wrote to it.
    EXPECT_TRUE(waitUntil([&] { return resumed; }));
}

} // namespace
} // namespace ostraline::test
