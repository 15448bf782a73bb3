// The session's playback reload with the preview mix: the debounce, which render is adopted when
// edits overlap renders, what becomes of the mix files, a failed render, and where the clicks of
// the mix fall after a cut compared with an export's.

#include "app/support/AppTestSupport.hpp"
#include "audio/AudioRenderer.hpp"
#include "export/Exporter.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "model/OperationCancelled.hpp"
#include "session/EditorSession.hpp"
#include "support/Processes.hpp"
#include "support/Tools.hpp"

#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <qcoro/qcorotimer.h>

namespace ostraline::test {
namespace {

// Checks which sound a session plays after a reload: the movie's own tracks or a rendered preview
// mix. Most tests plug in a delay, and some a render too, so that they decide when a wait ends and
// in which order overlapping renders end. These hooks go in before adoptDocument, because adopting
// a document already triggers a reload. Edits then go through editProject and reloadPlayback,
// settle() lets the tasks end, and the checks compare the playback plan, the preview URL and the
// mix files on disk. The last two tests use the session's own wait and render.
class TestSession : public EditorSession {
public:
    TestSession()
        : EditorSession(Options{{"null"}, {}}) {}
    using EditorSession::audioPreviewURL;

    bool settle() { return tasks().waitForIdle(30s); }
};

// A private temporary directory for the session's files, so that the mix files it holds are the
// ones this test made.
class PrivateTemporaryDirectory {
public:
    // Declare it before the session, as the tests do: TMPDIR then points here for as long as the
    // session lives, and the directory outlasts it.
    PrivateTemporaryDirectory()
        : tmpdir_("TMPDIR", dir_.path().string()) {}
    const std::filesystem::path& path() const { return dir_.path(); }

    // Finds the mixes by their name prefix, so the movie and other files in the same directory
    // don't count.
    std::vector<std::filesystem::path> previewMixes() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            if (entry.path().filename().string().starts_with("ostraline-preview-"))
                found.push_back(entry.path());
        // Directory iteration has no fixed order; sorting makes the result comparable with an
        // expected list.
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    // Has to stay above tmpdir_: members are built in this order, and tmpdir_ takes its value from
    // this path. Destruction runs the other way, ending the override before the directory goes.
    TempDir dir_;
    support::ScopedEnvironment tmpdir_;
};

// Starts from the standard settings and turns off each step that would call for a mix. The click
// test turns clickSounds back on to hear the clicks and nothing else.
AudioSettings passthroughAudio() {
    AudioSettings audio = Project::standardAudio();
    audio.enhanceVoice = false;
    audio.ducking = 0;
    audio.normalize = false;
    audio.clickSounds = false;
    return audio;
}

// The debounce as a gate the test opens; every wait is logged.
struct Gate {
    // While false, waits stay pending; once true, each pending wait ends at its next poll and
    // later ones return without sleeping.
    bool open = false;
    std::vector<std::chrono::milliseconds> asked;
    // Counts the waits ended by their token, which here means reloads overtaken by a newer one.
    int cancelled = 0;
};

// Takes the gate by value: the coroutine keeps its own share in its frame, so the gate lives as
// long as a suspended wait needs it.
QCoro::Task<bool> gatedWait(std::shared_ptr<Gate> gate, std::chrono::milliseconds delay,
                            CancellationToken token) {
    gate->asked.push_back(delay);
    // Polls every 2 ms. Each co_await hands control back to the event loop, so the test can open
    // the gate or make another edit meanwhile.
    while (!gate->open && !token.isCancelled())
        co_await QCoro::sleepFor(2ms);
    // Tested after the loop and before success, so cancellation wins when the gate opens within
    // the same poll.
    if (token.isCancelled()) {
        ++gate->cancelled;
        co_return false;
    }
    co_return true;
}

CancellableDelay delayThrough(std::shared_ptr<Gate> gate) {
    // A plain lambda that calls a coroutine, not a coroutine itself: the capture is copied into
    // the arguments of gatedWait, so nothing depends on the lambda outliving the wait.
    return [gate](std::chrono::milliseconds delay, CancellationToken token) {
        return gatedWait(gate, delay, token);
    };
}

// The real render, each call held until the test releases it (in any order), optionally deaf to
// its stop token so that a superseded render runs to its end.
class HeldRenders {
public:
    // One record per render call, in the order the calls began. The inputs are copied because the
    // render receives them by reference.
    struct Call {
        AudioSettings settings;
        std::vector<double> clicks;
        std::filesystem::path to;
        // Set by the test or the destructor; it matters only when renders are held.
        bool released = false;
        // Stays false when the render throws, whatever the exception.
        bool finished = false;
        bool stopped = false; // ended with OperationCancelled
    };

    // With hold false the calls are only logged and run straight through. With honourStop false
    // the real render gets an empty stop token, which can never ask it to stop.
    explicit HeldRenders(bool hold, bool honourStop = true)
        : hold_(hold)
        , honourStop_(honourStop) {}

    // Wraps the real render in three steps: log the call and wait for its release, render without
    // the lock, then note how it ended.
    EditorSession::AudioPreviewRender render() {
        return [this](const std::filesystem::path& source, const AudioSettings& settings,
                      const std::vector<double>& clicks, const std::optional<TimeMap>& trim,
                      const std::filesystem::path& to, std::stop_token stop) {
            std::size_t index = 0;
            {
                // The block ends the lock before the render starts, so several renders can overlap
                // and the test can still inspect or release others.
                std::unique_lock lock(mutex_);
                index = calls_.size();
                calls_.push_back({settings, clicks, to});
                changed_.notify_all();
                // Looks the call up by index at each wake-up, since another call's push_back may
                // have moved the vector's elements while this one waited.
                changed_.wait(lock, [&] { return !hold_ || calls_[index].released; });
            }
            try {
                AudioRenderer().render(source, settings, clicks, trim, to,
                                       honourStop_ ? stop : std::stop_token{});
            } catch (const OperationCancelled&) {
                std::lock_guard lock(mutex_);
                calls_[index].stopped = true;
                // Rethrown so that the session sees the same cancellation it would get from the
                // real render. Other exceptions pass through with neither flag set.
                throw;
            }
            std::lock_guard lock(mutex_);
            calls_[index].finished = true;
        };
    }

    // Throws for an index that has not started yet, so wait for the call with waitForStarted
    // first.
    void release(std::size_t index) {
        std::lock_guard lock(mutex_);
        calls_.at(index).released = true;
        // Wakes every held render, as they share one condition variable; those not yet released go
        // back to waiting.
        changed_.notify_all();
    }
    std::size_t started() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    // Returns a copy, which stays valid after the lock is gone and while further calls are added.
    Call call(std::size_t index) {
        std::lock_guard lock(mutex_);
        return calls_.at(index);
    }
    bool waitForStarted(std::size_t count) {
        return waitUntil([&] { return started() >= count; });
    }
    ~HeldRenders() {
        // A render still held would block its worker for ever.
        std::lock_guard lock(mutex_);
        for (Call& c : calls_)
            c.released = true;
        changed_.notify_all();
    }

private:
    bool hold_;
    bool honourStop_;
    // Guards calls_ and the flags in it, which both the test and the renders touch. hold_ and
    // honourStop_ don't change after construction.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

// The processed mix the installed player plays, or an empty path.
std::filesystem::path playedMix(const EditorSession& session) {
    const auto& plan = session.playback()->plan();
    // Checks the plan's audio mode first, so a plan on the movie's own tracks gives an empty path
    // whatever its options say.
    if (!plan || plan->audio != PlaybackPlan::Audio::processedMix) return {};
    for (const auto& [name, value] : plan->fileOptions)
        if (name == "audio-files-append") return value;
    return {};
}

// Each call is one full edit with its own reload. The true asks for a rendered mix, so the call
// starts a new wait and supersedes the reload before it.
void setDucking(EditorSession& session, double ducking) {
    session.editProject([ducking](Project& project) { project.audio.ducking = ducking; });
    session.reloadPlayback(true);
}

TEST(EditorSessionReload, PassThroughSettingsOrNoRenderingAskedRenderNothing) {
    PrivateTemporaryDirectory tmp;
    const auto movie = tmp.path() / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 2, .tones = {440, 660}}));
    TestSession session;
    auto gate = std::make_shared<Gate>();
    // Open, so that an unwanted wait would show up in the log rather than hang the test.
    gate->open = true;
    session.setDelay(delayThrough(gate));
    HeldRenders renders(false);
    session.setAudioPreviewRender(renders.render());
    // Attached before the document is adopted, so even a brief switch on and off again would be
    // counted.
    QSignalSpy rendering(&session, &EditorSession::isRenderingAudioPreviewChanged);

    OstralineDocument document = documentFor(movie, 2.0);
    document.project.audio = passthroughAudio();
    session.adoptDocument(document);
    ASSERT_TRUE(session.settle());
    // No wait, no render, no file: the movie's own two tracks, mixed.
    EXPECT_TRUE(gate->asked.empty());
    EXPECT_EQ(renders.started(), 0u);
    EXPECT_FALSE(session.audioPreviewURL());
    ASSERT_TRUE(session.playback()->plan());
    EXPECT_EQ(session.playback()->plan()->audio, PlaybackPlan::Audio::mixedTracks);

    // Settings that need processing, but a reload that asks for no rendering.
    session.editProject([](Project& project) { project.audio = Project::standardAudio(); });
    // The settings now need a mix, so the false argument alone has to hold the render back.
    session.reloadPlayback(false);
    ASSERT_TRUE(session.settle());
    EXPECT_TRUE(gate->asked.empty());
    EXPECT_EQ(renders.started(), 0u);
    EXPECT_EQ(session.playback()->plan()->audio, PlaybackPlan::Audio::mixedTracks);

    EXPECT_EQ(rendering.count(), 0);
    EXPECT_TRUE(tmp.previewMixes().empty());
    EXPECT_FALSE(session.lastError());
}

TEST(EditorSessionReload, ThreeReloadsInsideTheWaitGiveOneRenderOfTheLastEdit) {
    PrivateTemporaryDirectory tmp;
    const auto movie = tmp.path() / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 2, .tones = {440, 660}}));
    TestSession session;
    auto gate = std::make_shared<Gate>();
    session.setDelay(delayThrough(gate));
    HeldRenders renders(false);
    session.setAudioPreviewRender(renders.render());

    session.adoptDocument(documentFor(movie, 2.0));
    // Adopting the document asked for the first wait; these two edits bring the number to three
    // while the gate is shut.
    setDucking(session, 0.3);
    setDucking(session, 0.2);
    // Gives the event loop time for the overtaken waits to reach their next poll and count
    // themselves as cancelled.
    spin(50ms);
    ASSERT_EQ(gate->asked.size(), 3u);
    for (auto asked : gate->asked)
        EXPECT_EQ(asked, 350ms);
    // Three waits asked and two cancelled leave one pending, that of the last edit.
    EXPECT_EQ(gate->cancelled, 2);
    EXPECT_EQ(renders.started(), 0u);
    // The indicator covers the render only, not the wait before it.
    EXPECT_FALSE(session.isRenderingAudioPreview());

    gate->open = true;
    ASSERT_TRUE(session.settle());
    ASSERT_EQ(renders.started(), 1u);
    EXPECT_DOUBLE_EQ(renders.call(0).settings.ducking, 0.2);
    ASSERT_TRUE(session.audioPreviewURL());
    // The published URL, the file given to the player and the one mix on disk all have to be the
    // path of that single render.
    EXPECT_EQ(session.audioPreviewURL()->filePath(), renders.call(0).to);
    EXPECT_EQ(playedMix(session), renders.call(0).to);
    EXPECT_EQ(tmp.previewMixes(), std::vector<std::filesystem::path>{renders.call(0).to});
    EXPECT_FALSE(session.isRenderingAudioPreview());
}

TEST(EditorSessionReload, AnEditDuringARenderAdoptsOnlyTheNewerMixAndTheMixInUseSurvives) {
    struct Case {
        const char* name;
        bool honourStop; // false: the superseded render runs to its end anyway
    };
    for (const Case c : {Case{"the superseded render is stopped", true},
                         Case{"the superseded render still finishes", false}}) {
        SCOPED_TRACE(c.name);
        PrivateTemporaryDirectory tmp;
        const auto movie = tmp.path() / "take.mov";
        ASSERT_TRUE(makeMovie(movie, {.seconds = 2, .tones = {440, 660}}));
        TestSession session;
        auto gate = std::make_shared<Gate>();
        gate->open = true;
        session.setDelay(delayThrough(gate));
        // Holds every render, so the test can let the third end before the second.
        HeldRenders renders(true, c.honourStop);
        session.setAudioPreviewRender(renders.render());

        session.adoptDocument(documentFor(movie, 2.0));
        ASSERT_TRUE(renders.waitForStarted(1));
        renders.release(0);
        ASSERT_TRUE(session.settle());
        const std::filesystem::path first = renders.call(0).to;
        ASSERT_EQ(playedMix(session), first);

        // An edit starts a render (older); another edit supersedes it while it runs (newer).
        setDucking(session, 0.3);
        // Without this wait the next edit could cancel the reload during its delay, and there
        // would be no running render to supersede.
        ASSERT_TRUE(renders.waitForStarted(2));
        setDucking(session, 0.1);
        ASSERT_TRUE(renders.waitForStarted(3));
        EXPECT_TRUE(session.isRenderingAudioPreview());

        // The newer one ends first and is adopted; the first mix goes once playback has the new one.
        renders.release(2);
        // One task left means that the newer render has been dealt with and only the older is
        // held. settle() would not do here, as it waits for both.
        ASSERT_TRUE(waitUntil([&] { return session.tasks().running() == 1; }));
        const std::filesystem::path newer = renders.call(2).to;
        EXPECT_EQ(playedMix(session), newer);
        EXPECT_FALSE(std::filesystem::exists(first));
        EXPECT_TRUE(session.isRenderingAudioPreview()) << "the older render is still running";

        // The older one ends: nothing of it is adopted, kept or reported, and the mix in use stays.
        renders.release(1);
        ASSERT_TRUE(session.settle());
        // The older render was superseded while held. On release it either meets the stop request
        // and throws, or runs to its end with the empty token; exactly one of the two flags is
        // set.
        EXPECT_EQ(renders.call(1).stopped, c.honourStop);
        EXPECT_EQ(renders.call(1).finished, !c.honourStop);
        // Holds in both cases: even a mix rendered to its end is deleted when its reload is out of
        // date.
        EXPECT_FALSE(std::filesystem::exists(renders.call(1).to));
        ASSERT_TRUE(session.audioPreviewURL());
        EXPECT_EQ(session.audioPreviewURL()->filePath(), newer);
        EXPECT_EQ(playedMix(session), newer);
        EXPECT_EQ(tmp.previewMixes(), std::vector<std::filesystem::path>{newer});
        EXPECT_FALSE(session.isRenderingAudioPreview());
        EXPECT_FALSE(session.lastError());
    }
}

TEST(EditorSessionReload, AFailedRenderShowsThePrefixAndPlaybackFallsBackToTheMoviesSound) {
    PrivateTemporaryDirectory tmp;
    const auto movie = tmp.path() / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 2, .tones = {440, 660}}));
    TestSession session;
    auto gate = std::make_shared<Gate>();
    gate->open = true;
    session.setDelay(delayThrough(gate));
    session.adoptDocument(documentFor(movie, 2.0));
    ASSERT_TRUE(session.settle());
    // Makes sure a mix is in use first, so that the failure below has something to drop.
    ASSERT_TRUE(session.audioPreviewURL());

    // A music bed whose file is gone cannot be mixed.
    session.editProject([&](Project& project) {
        project.audio.music =
            MusicBed{Url::fromFilePath(tmp.path() / "gone.m4a"), "gone", 1, 0, 0, false, 0, 0};
        // Part of the same edit as the missing music, to show that a failed render does not hold
        // back the rest: 2.0 s less the 0.5 s cut gives the 1.5 s expected below.
        project.manualCuts.push_back(Span(Uuid(), 0.5, 1.0));
    });
    session.reloadPlayback(true);
    ASSERT_TRUE(session.settle());
    ASSERT_TRUE(session.lastError());
    EXPECT_TRUE(session.lastError()->startsWith("Could not render the audio preview: "))
        << session.lastError()->toStdString();
    // Requires some detail after the prefix, without tying the test to the renderer's wording.
    EXPECT_GT(session.lastError()->size(), QStringLiteral("Could not render the audio preview: ").size());
    EXPECT_FALSE(session.audioPreviewURL());
    ASSERT_TRUE(session.playback()->plan());
    EXPECT_EQ(session.playback()->plan()->audio, PlaybackPlan::Audio::mixedTracks);
    EXPECT_NEAR(session.playback()->duration(), 1.5, 1e-9); // the cut still applies
    // Covers the earlier mix as well as whatever the failed render may have begun.
    EXPECT_TRUE(tmp.previewMixes().empty());
    EXPECT_FALSE(session.isRenderingAudioPreview());
}

TEST(EditorSessionReload, NoMixFileIsLeftAfterASequenceOfReloadsButTheOneInUse) {
    PrivateTemporaryDirectory tmp;
    const auto movie = tmp.path() / "take.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 2, .tones = {440, 660}}));
    TestSession session;
    // The real wait, shortened by nothing: reloads in quick succession and after it.
    session.adoptDocument(documentFor(movie, 2.0));
    setDucking(session, 0.5);
    ASSERT_TRUE(session.settle());
    for (double ducking : {0.4, 0.3, 0.2}) {
        setDucking(session, ducking);
        // Shorter than the 350 ms wait, so these edits are meant to arrive while the wait of the
        // one before is still running.
        spin(150ms);
    }
    ASSERT_TRUE(session.settle());
    session.editProject([](Project& project) { project.manualCuts.push_back(Span(Uuid(), 0.2, 0.6)); });
    session.reloadPlayback(true);
    // Follows the cut's reload with no pause, so two reloads compete and only the later may leave
    // a file.
    setDucking(session, 0.1);
    ASSERT_TRUE(session.settle());
    ASSERT_TRUE(session.audioPreviewURL());
    EXPECT_EQ(tmp.previewMixes(), std::vector<std::filesystem::path>{session.audioPreviewURL()->filePath()});
    EXPECT_EQ(playedMix(session), session.audioPreviewURL()->filePath());

    // Processing turned off: playback drops the mix at once, and its file with it.
    session.editProject([](Project& project) { project.audio = passthroughAudio(); });
    session.reloadPlayback(true);
    // Read before settle() on purpose: the mix has to be gone when reloadPlayback returns, not
    // after some task.
    EXPECT_FALSE(session.audioPreviewURL());
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.playback()->plan()->audio, PlaybackPlan::Audio::mixedTracks);
    EXPECT_TRUE(tmp.previewMixes().empty());
    EXPECT_FALSE(session.lastError());
}

// Where each click of a mix starts (seconds): the first sample above a small level after at least
// 50 ms of quiet.
std::vector<double> clickOnsets(const std::vector<float>& samples) {
    std::vector<double> onsets;
    // Lies a second before the first sample, so sound at index 0 still counts as an onset: 0 +
    // 48000 is more than 2400.
    std::int64_t lastLoud = -48000;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) < 0.02f) continue;
        // Takes 48000 samples per second in a single channel, so 2400 samples are 50 ms and an
        // onset at sample 24000 reads as 0.5 s.
        if (static_cast<std::int64_t>(i) - lastLoud > 2400) onsets.push_back(static_cast<double>(i) / 48000);
        // Moves with every loud sample, not just at onsets, so one long click is not counted twice
        // and the quiet is measured from its end.
        lastLoud = static_cast<std::int64_t>(i);
    }
    return onsets;
}

std::vector<float> firstAudioTrack(const std::filesystem::path& file) {
    const MediaAsset asset = MediaAsset::open(file);
    const auto tracks = asset.audioTracks();
    // A file without audio gives no samples and so no onsets, which the test's count check then
    // reports.
    if (tracks.empty()) return {};
    return AudioReader::decodeTrack(file, tracks.front().index);
}

TEST(EditorSessionReload, ClicksOfThePreviewMixFallAtTheOutputTimesOfTheExport) {
    PrivateTemporaryDirectory tmp;
    // Silent system audio and microphone, so that only the clicks are heard.
    const auto movie = tmp.path() / "silent.mov";
    // Two silent audio inputs are mapped beside the video, giving the movie separate tracks for
    // system audio and microphone.
    ASSERT_TRUE(support::runFfmpeg({"-f",   "lavfi", "-i",        "testsrc2=s=320x180:r=30:d=4",
                                    "-f",   "lavfi", "-i",        "anullsrc=r=48000:cl=mono:d=4",
                                    "-f",   "lavfi", "-i",        "anullsrc=r=48000:cl=mono:d=4",
                                    "-map", "0:v",   "-map",      "1:a",
                                    "-map", "2:a",   "-c:v",      "libx264",
                                    "-c:a", "aac",   "-shortest", movie.string()}));
    std::vector<InputEvent> telemetry;
    for (double t : {0.5, 2.6, 3.2})
        telemetry.push_back({t, InputEvent::Kind::down, {100, 100}});
    OstralineDocument document = documentFor(movie, 4.0, telemetry);
    // Matches the 320x180 picture generated above.
    document.project.source.size = {320, 180};
    document.project.audio = passthroughAudio();
    // One processing step switched on is enough to make the session render a mix.
    document.project.audio.clickSounds = true;
    document.project.audio.clickGain = 1;
    // The click at 0.5 lies before the cut and stays; 2.6 becomes 1.6 and 3.2 becomes 2.2.
    document.project.manualCuts.push_back(Span(Uuid(), 1.0, 2.0)); // a second out before two clicks

    TestSession session;
    session.adoptDocument(document);
    ASSERT_TRUE(session.settle());
    ASSERT_TRUE(session.audioPreviewURL()) << session.lastError().value_or("").toStdString();
    const std::vector<double> preview = clickOnsets(firstAudioTrack(session.audioPreviewURL()->filePath()));

    const auto exported = tmp.path() / "export.mp4";
    const ExportPreset preset("small", "Small", {320, 180}, 30, ExportPreset::Container::mp4,
                              ExportPreset::Codec::h264);
    // Exports the document held by the session, so preview and export work from the same cut and
    // the same clicks.
    Exporter().exportProject(session.document()->project, session.document()->telemetry(), preset,
                             Url::fromFilePath(exported), nullptr);
    const std::vector<double> inExport = clickOnsets(firstAudioTrack(exported));

    // Output times: the clicks after the cut move a second earlier.
    const std::vector<double> expected = {0.5, 1.6, 2.2};
    // Both counts are asserted before the loop indexes the lists; a missing or extra click ends
    // the test here.
    ASSERT_EQ(preview.size(), expected.size());
    ASSERT_EQ(inExport.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // Allows 5 ms (240 samples) against the ideal time but only 2 ms (96 samples) between the
        // two files: a small shared lag is accepted, a drift between preview and export is not.
        EXPECT_NEAR(preview[i], expected[i], 0.005);
        EXPECT_NEAR(preview[i], inExport[i], 0.002);
    }
}

} // namespace
} // namespace ostraline::test
