// The playback engine on real movies made at test time, with mpv's null audio output and frames
// pulled as the preview canvas pulls them.

#include "app/support/AppTestSupport.hpp"
#include "session/PlaybackEngine.hpp"
#include "session/VideoOutput.hpp"
#include "support/Tools.hpp"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace ostraline::test {
namespace {

// Plays short generated movies through a PlaybackEngine and checks three views of the result: the
// engine's own state, the properties of the player behind it, and the pictures drawn by a
// FramePuller. The engine's time and play flag are mostly checked straight after a call. The
// player and the pictures follow later, so those are waited for with waitUntil or waitForFrame. A
// puller has to exist for pictures to arrive, which is why it is usually created before the load.
PlaybackEngine::Options quiet() {
    return {"null"};
}

void load(PlaybackEngine& engine, const std::filesystem::path& movie, double duration,
          std::optional<TimeMap> trim = std::nullopt,
          std::optional<std::filesystem::path> mix = std::nullopt) {
    // The duration passed along is that of the source, before any trim. Waiting for the task runs
    // the event loop until the engine has finished its load; the player may still be opening the
    // item then, so tests wait again before reading its properties.
    std::optional<Url> mixUrl;
    if (mix) mixUrl = Url::fromFilePath(*mix);
    QCoro::waitFor(engine.load(Url::fromFilePath(movie), duration, std::move(trim), mixUrl));
}

TEST(PlaybackEngine, ExactSeeksShowTheSourceFrameAlsoAcrossACut) {
    TempDir dir;
    const auto movie = dir / "Täke, 1; 50%.mov"; // quoted whole in the player's timeline
    // At 10 fps, 3 s make frames 0 to 29, and frame n is on show from n/10 s until the next one.
    ASSERT_TRUE(makeMovie(movie, {.seconds = 3, .fps = 10}));

    struct Case {
        const char* name;
        std::optional<TimeMap> trim;
        double at; // output seconds
        int frame; // the source frame expected
    };
    // From output 1.0 on, the source time is the output time plus 1, and 2 s remain.
    const TimeMap cut({{1.0, 2.0}}, 3.0); // frames 10 … 19 removed
    // The expected frame is the one on show at the mapped source time. Output 1.35 is source 2.35,
    // so frame 23, and output 1.95 is source 2.95, so frame 29. Exactly at the cut the picture is
    // the first one after it, frame 20, not frame 10, which is removed.
    const Case cases[] = {
        {"no cut, inside a frame", std::nullopt, 1.25, 12},
        {"no cut, on a frame", std::nullopt, 2.0, 20},
        {"no cut, the last frame", std::nullopt, 2.95, 29},
        {"before the cut", cut, 0.95, 9},
        {"at the cut", cut, 1.0, 20},
        {"after the cut", cut, 1.35, 23},
        {"near the end", cut, 1.95, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine engine(quiet());
        FramePuller puller(engine);
        load(engine, movie, 3.0, c.trim);
        // Seeing frame 0 first proves that the item is open and drawing, so a later picture is the
        // result of the seek.
        ASSERT_TRUE(puller.waitForFrame(0)) << "first frame shown: " << puller.lastFrameNumber();
        engine.seek(c.at);
        // The engine takes over the target time at once, without waiting for the player to get
        // there.
        EXPECT_DOUBLE_EQ(engine.currentTime(), c.at);
        EXPECT_TRUE(puller.waitForFrame(c.frame)) << "shown: " << puller.lastFrameNumber();
        EXPECT_FALSE(engine.isPlaying());
    }
}

TEST(PlaybackEngine, ChoosesTheMovieOrTheCompositionAndItsSound) {
    TempDir dir;
    const auto oneTrack = dir / "one.mov";
    const auto twoTracks = dir / "two.mov";
    const auto mix = dir / "mix:a,b.m4a"; // a path the player's option lists would split
    ASSERT_TRUE(makeMovie(oneTrack, {.seconds = 3, .tones = {440}}));
    // Each tone becomes an audio track of its own, so this movie has two.
    ASSERT_TRUE(makeMovie(twoTracks, {.seconds = 3, .tones = {440, 660}}));
    // The mix is 2 s long against 3 s of movie. The expected durations stay at 3.0 where nothing
    // is cut, so the length follows the picture and not the mix.
    ASSERT_TRUE(makeAudio(mix, 2.0, 1000));

    using Source = PlaybackPlan::Source;
    using Audio = PlaybackPlan::Audio;
    // A trim that removes nothing has to give the same plan as no trim at all.
    const TimeMap identity = TimeMap::identity(3.0);
    const TimeMap cuts({{1.0, 2.0}}, 3.0);
    struct Case {
        const char* name;
        std::filesystem::path movie;
        std::optional<TimeMap> trim;
        bool withMix;
        Source source;
        Audio audio;
        double duration;
    };
    // The plain movie is played only when it has one audio track, no cuts and no mix; any one of
    // the three calls for a composition. For the sound, a mix wins over the movie's own tracks,
    // and without one two tracks are mixed together. The 1 s cut turns 3.0 into 2.0.
    const Case cases[] = {
        {"one track", oneTrack, std::nullopt, false, Source::movie, Audio::movieTrack, 3.0},
        {"one track, identity trim", oneTrack, identity, false, Source::movie, Audio::movieTrack, 3.0},
        {"one track, cuts", oneTrack, cuts, false, Source::composition, Audio::movieTrack, 2.0},
        {"one track, mix", oneTrack, std::nullopt, true, Source::composition, Audio::processedMix, 3.0},
        {"one track, identity trim, mix", oneTrack, identity, true, Source::composition, Audio::processedMix,
         3.0},
        {"one track, cuts, mix", oneTrack, cuts, true, Source::composition, Audio::processedMix, 2.0},
        {"two tracks", twoTracks, std::nullopt, false, Source::composition, Audio::mixedTracks, 3.0},
        {"two tracks, identity trim", twoTracks, identity, false, Source::composition, Audio::mixedTracks,
         3.0},
        {"two tracks, cuts", twoTracks, cuts, false, Source::composition, Audio::mixedTracks, 2.0},
        {"two tracks, mix", twoTracks, std::nullopt, true, Source::composition, Audio::processedMix, 3.0},
        {"two tracks, identity trim, mix", twoTracks, identity, true, Source::composition,
         Audio::processedMix, 3.0},
        {"two tracks, cuts, mix", twoTracks, cuts, true, Source::composition, Audio::processedMix, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine engine(quiet()); // a player of its own, so no property can be the last case's
        load(engine, c.movie, 3.0, c.trim, c.withMix ? std::optional(mix) : std::nullopt);
        ASSERT_TRUE(engine.plan());
        EXPECT_EQ(engine.plan()->source, c.source);
        EXPECT_EQ(engine.plan()->audio, c.audio);
        EXPECT_DOUBLE_EQ(engine.duration(), c.duration);

        // What the player made of it once the item is open.
        ASSERT_TRUE(waitUntil([&] {
            // All three are needed: the path shows that the player took this target, and the
            // duration and audio track become known only as the item opens. The checks below read
            // them.
            return engine.playerProperty("path") == engine.plan()->target &&
                   engine.playerProperty("duration").has_value() &&
                   engine.playerProperty("current-tracks/audio/id").has_value();
        }));
        // Properties arrive as text. The tolerance leaves room for audio that does not end exactly
        // with the last frame.
        EXPECT_NEAR(std::stod(*engine.playerProperty("duration")), c.duration, 0.15);
        const auto external = engine.playerProperty("current-tracks/audio/external-filename");
        const auto filter = engine.playerProperty("lavfi-complex");
        switch (c.audio) {
        case Audio::processedMix:
            // The full path must come back in one piece, including its colon and comma.
            EXPECT_EQ(external, mix.string());
            break;
        case Audio::mixedTracks:
            EXPECT_FALSE(external);
            EXPECT_EQ(filter, PlaybackPlan::mixFilter(2));
            break;
        case Audio::movieTrack:
            EXPECT_FALSE(external);
            // An unset filter may be reported as missing or as empty text, and both mean that no
            // mixing takes place.
            EXPECT_EQ(filter.value_or(""), "");
            EXPECT_EQ(engine.playerProperty("current-tracks/audio/id"), "1");
            break;
        }
    }
}

TEST(PlaybackEngine, SeeksAreLimitedToTheItem) {
    TempDir dir;
    const auto movie = dir / "movie.mov";
    ASSERT_TRUE(makeMovie(movie));
    PlaybackEngine engine(quiet());
    QSignalSpy timeChanges(&engine, &PlaybackEngine::currentTimeChanged);

    // Before the first load there is no player: nothing moves, and pause only clears the flag.
    engine.seek(1.0);
    engine.play();
    EXPECT_EQ(engine.currentTime(), 0.0);
    EXPECT_FALSE(engine.isPlaying());
    engine.pause();
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(timeChanges.count(), 0);

    load(engine, movie, 3.0);
    // The list ends on 0.4, well inside the item, so the check after it can tell an ignored seek
    // from one moved to either end.
    const std::pair<double, double> seeks[] = {{-3, 0}, {1.5, 1.5}, {99, 3.0}, {0.4, 0.4}};
    for (const auto& [to, expected] : seeks) {
        engine.seek(to);
        EXPECT_DOUBLE_EQ(engine.currentTime(), expected) << "seek to " << to;
    }
    // NaN compares as neither below 0 nor above the end, so limiting the range would not catch it.
    // The engine has to leave the playhead where it was.
    engine.seek(std::nan(""));
    EXPECT_DOUBLE_EQ(engine.currentTime(), 0.4);
}

TEST(PlaybackEngine, PlaysToTheEndThenStartsAgainFromTheBeginning) {
    TempDir dir;
    const auto movie = dir / "numbered.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 2, .fps = 10}));
    PlaybackEngine engine(quiet());
    FramePuller puller(engine);
    load(engine, movie, 2.0);

    engine.seek(1.5);
    engine.play();
    EXPECT_TRUE(engine.isPlaying());
    // Half a second is left to play; the longer limit is for slow machines. Nobody calls pause
    // here, so the flag must fall by itself at the end.
    ASSERT_TRUE(waitUntil([&] { return !engine.isPlaying(); }, 5s))
        << "never reached the end: at " << engine.currentTime() << ", the player at "
        << engine.playerProperty("time-pos").value_or("-") << ", end reached "
        << engine.playerProperty("eof-reached").value_or("-") << ", paused "
        << engine.playerProperty("pause").value_or("-");
    // The playhead stays where the player last stood (its audio may run a few milliseconds longer).
    const double atEnd = engine.currentTime();
    // The last frame begins at 1.9, which is why the time may stop short of 2.0.
    EXPECT_GE(atEnd, 1.85);
    EXPECT_LE(atEnd, 2.05);
    EXPECT_TRUE(puller.waitForFrame(19));
    // Gives late reports from the player time to arrive; none of them may move the playhead or set
    // it playing again.
    spin(300ms);
    EXPECT_EQ(engine.currentTime(), atEnd);
    EXPECT_FALSE(engine.isPlaying());

    // Play at the end starts again from 0 and plays on.
    engine.play();
    EXPECT_TRUE(engine.isPlaying());
    // Checked without running the event loop, so the jump to 0 is made by play itself and not by a
    // report from the player.
    EXPECT_LT(engine.currentTime(), 0.05);
    EXPECT_TRUE(waitUntil([&] { return engine.currentTime() > 0.3; }, 5s));
    EXPECT_TRUE(engine.isPlaying());
    const int frame = puller.lastFrameNumber();
    // The picture must have moved on from the restart: frame 19 would mean that the old last frame
    // is still showing.
    EXPECT_GE(frame, 1);
    EXPECT_LT(frame, 15);

    // Within 0.05 s of the end counts as the end.
    engine.pause();
    // The item ends at 2.0, so 1.97 leaves 0.03 s, and play goes back to 0 instead of showing a
    // last instant.
    engine.seek(1.97);
    engine.play();
    EXPECT_LT(engine.currentTime(), 0.05);
}

TEST(PlaybackEngine, ThePlayheadMovesBetweenThePlayersReports) {
    // At 10 fps the player states its position 10 times a second; the playhead moves far more often.
    TempDir dir;
    const auto movie = dir / "movie.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 4, .fps = 10}));
    PlaybackEngine engine(quiet());
    FramePuller puller(engine);
    load(engine, movie, 4.0);
    // Opening the item takes time of its own, so the measured second starts only after the first
    // picture.
    ASSERT_TRUE(puller.waitForFrame(0));

    std::vector<double> times;
    // Records the playhead at each signal, so both the number of moves and their order can be
    // checked afterwards.
    QObject::connect(&engine, &PlaybackEngine::currentTimeChanged, &engine,
                     [&] { times.push_back(engine.currentTime()); });
    QElapsedTimer played;
    played.start();
    engine.play();
    spin(1000ms);
    engine.pause();
    // A busy machine can stretch the spin: the playhead is bounded by the time that really passed.
    const double elapsed = static_cast<double>(played.elapsed()) / 1000;
    // The player's reports alone would give about 10 entries in this second; more than 20 means
    // the engine fills in the time between them.
    EXPECT_GT(times.size(), 20u);
    // A report that lies behind the estimated position must not pull the playhead back.
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i], times[i - 1]);
    EXPECT_GT(engine.currentTime(), 0.4);
    EXPECT_LT(engine.currentTime(), elapsed + 0.5);
    const double paused = engine.currentTime();
    // After the pause neither the engine's own estimate nor a late report may move the playhead.
    spin(200ms);
    EXPECT_EQ(engine.currentTime(), paused);
}

TEST(PlaybackEngine, ReloadKeepsThePositionAndPlayState) {
    TempDir dir;
    const auto movie = dir / "long.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 14, .fps = 10}));
    // 14 s less the 6 s from 2 to 8.
    const TimeMap shortening({{2.0, 8.0}}, 14.0); // 8 s remain

    struct Case {
        const char* name;
        double at;
        bool playing;
        std::optional<TimeMap> newTrim;
        double expectedTime; // right after the reload
        bool expectedPlaying;
    };
    // A reload keeps the output time, limited to the new length. With 8 s left, 12.3 becomes 8.0
    // when paused; when playing, that would be the end, so it starts again from 0. A position as
    // small as 0.04 s is not restored.
    const Case cases[] = {
        {"playing at 12.3 s", 12.3, true, std::nullopt, 12.3, true},
        {"paused at 12.3 s", 12.3, false, std::nullopt, 12.3, false},
        {"paused at 0.04 s: dropped", 0.04, false, std::nullopt, 0, false},
        {"paused beyond the new end", 12.3, false, shortening, 8.0, false},
        {"playing beyond the new end: from 0", 12.3, true, shortening, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine engine(quiet());
        FramePuller puller(engine);
        load(engine, movie, 14.0);
        engine.seek(c.at);
        if (c.playing) engine.play();
        // The same engine loads again with no pause before it, so position and play state have to
        // be carried over by the load itself.
        load(engine, movie, 14.0, c.newTrim);
        // Once playing, the player's first report (the frame it begins with) may already have come.
        EXPECT_NEAR(engine.currentTime(), c.expectedTime, c.expectedPlaying ? 0.15 : 1e-9);
        EXPECT_EQ(engine.isPlaying(), c.expectedPlaying);
        // The flag above is the engine's own. This waits until the player agrees with it and has a
        // position, which it has only once the item is open.
        EXPECT_TRUE(waitUntil([&] {
            return engine.playerProperty("pause") == std::string(c.expectedPlaying ? "no" : "yes") &&
                   engine.playerProperty("time-pos").has_value();
        }));
        // A play state that was merely copied over would pass the checks so far; a moving playhead
        // shows that it really plays.
        if (c.expectedPlaying) {
            EXPECT_TRUE(waitUntil([&] { return engine.currentTime() > c.expectedTime + 0.2; }, 5s));
        }
    }
}

TEST(PlaybackEngine, OverlappingLoadsLeaveExactlyOnePlayer) {
    TempDir dir;
    const auto first = dir / "first.mov";
    const auto second = dir / "second.mov";
    ASSERT_TRUE(makeMovie(first, {.seconds = 4, .tones = {440, 660}}));
    ASSERT_TRUE(makeMovie(second, {.seconds = 4}));
    PlaybackEngine engine(quiet());
    FramePuller puller(engine);
    load(engine, first, 4.0);
    engine.seek(1.5);
    engine.play();

    // Each load begins while the one before still waits for its plan.
    std::vector<QCoro::Task<>> loads;
    // The movies alternate, so loads 0, 2 and 4 take the first one and the last to start is again
    // the first.
    for (int i = 0; i < 5; ++i) {
        const auto& movie = i % 2 == 0 ? first : second;
        // The tasks are kept and not waited for, so the loads overlap. The cut from 3.0 to 3.5
        // lies after the playhead at 1.5, so the restored position means the same moment.
        loads.push_back(engine.load(Url::fromFilePath(movie), 4.0, TimeMap({{3.0, 3.5}}, 4.0), std::nullopt));
        // The old item is gone as soon as a load begins. From the second load on, the engine
        // therefore stands at 0 and paused, and the state to restore must be the one remembered
        // from before the first.
        EXPECT_FALSE(engine.videoOutput());
        EXPECT_FALSE(engine.isPlaying());
        EXPECT_EQ(engine.currentTime(), 0.0);
    }
    // Loads that were overtaken must finish too; one left hanging would block here.
    for (auto& task : loads)
        QCoro::waitFor(task);

    // The newest load won, with the position and play state from before the first.
    ASSERT_NE(engine.installedPlayer(), 0u);
    // Compares the whole list: a player left over from an overtaken load would appear as a second
    // entry.
    EXPECT_EQ(engine.observedPlayers(), std::vector<std::uint64_t>{engine.installedPlayer()});
    ASSERT_TRUE(engine.plan());
    // The target of a composition contains the path of its movie within a longer text, so this
    // searches for it instead of comparing the whole.
    EXPECT_NE(engine.plan()->target.find(first.string()), std::string::npos);
    EXPECT_TRUE(engine.videoOutput());
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_NEAR(engine.currentTime(), 1.5, 0.15); // the player's first report may already have come
    EXPECT_TRUE(waitUntil([&] { return engine.playerProperty("path") == engine.plan()->target; }));
    EXPECT_EQ(engine.playerProperty("pause"), "no");
    EXPECT_TRUE(waitUntil([&] { return engine.currentTime() > 1.8; }, 5s));

    // Pausing reaches the one player.
    engine.pause();
    EXPECT_TRUE(waitUntil([&] { return engine.playerProperty("pause") == "yes"; }));
    const double paused = engine.currentTime();
    spin(200ms);
    EXPECT_EQ(engine.currentTime(), paused);
}

TEST(PlaybackEngine, FramesArriveWithThePicturesTopInRowZero) {
    TempDir dir;
    const auto movie = dir / "halves.mov";
    // The picture is red in rows 0 to 17 and blue in rows 18 to 35.
    ASSERT_TRUE(support::runFfmpeg({"-f", "lavfi", "-i",
                                    "color=c=red:s=64x36:r=10:d=1,drawbox=y=18:h=18:c=blue:t=fill", "-c:v",
                                    "libx264", "-qp", "0", "-pix_fmt", "yuv420p", movie.string()}));
    PlaybackEngine engine(quiet());
    FramePuller puller(engine);
    load(engine, movie, 1.0);
    ASSERT_TRUE(waitUntil([&] { return puller.framesDrawn() > 0; }));
    const QImage& frame = puller.lastFrame();
    // Rows 2 and 33 lie well inside their halves, away from the blurred colour edge. The limits
    // are loose because converting to YUV and back shifts the colours a little. A picture drawn
    // upside down would swap the two.
    EXPECT_GT(frame.pixelColor(32, 2).red(), 200);
    EXPECT_LT(frame.pixelColor(32, 2).blue(), 60);
    EXPECT_GT(frame.pixelColor(32, 33).blue(), 200);
    EXPECT_LT(frame.pixelColor(32, 33).red(), 60);
}

TEST(PlaybackEngine, ARendererMadeAfterTheLoadOrMadeAgainGetsFrames) {
    TempDir dir;
    const auto movie = dir / "numbered.mov";
    ASSERT_TRUE(makeMovie(movie, {.seconds = 3, .fps = 10}));
    PlaybackEngine engine(quiet());
    EXPECT_FALSE(engine.videoOutput());
    load(engine, movie, 3.0); // no renderer yet: the item opens without its video
    EXPECT_TRUE(engine.videoOutput());
    {
        // The block ends this puller before the next one is made, so the second gets its frames
        // from a renderer set up anew.
        FramePuller puller(engine);
        engine.seek(1.25);
        EXPECT_TRUE(puller.waitForFrame(12)) << "shown: " << puller.lastFrameNumber();
    }
    {
        FramePuller puller(engine); // a canvas made again
        // A different frame from the one before, so a picture left over from the first renderer
        // cannot pass. 2.05 falls within frame 20.
        engine.seek(2.05);
        EXPECT_TRUE(puller.waitForFrame(20)) << "shown: " << puller.lastFrameNumber();
    }
}

} // namespace
} // namespace ostraline::test
