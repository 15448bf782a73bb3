// The pure parts of the playback plan: the timeline text, the mix filter, when a composition is
// needed, and where an exact seek is aimed.

#include "audio/PlaybackComposition.hpp"
#include "session/PlaybackPlan.hpp"

#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

using Track = PlaybackComposition::Track;

TEST(PlaybackPlan, TheTimelineQuotesThePathByItsBytesAndListsTheKeptStretches) {
    const std::filesystem::path movie = "/tmp/Täke, 1; 50%.mov"; // 22 bytes in UTF-8
    PlaybackComposition composition;
    auto grid = [](std::int64_t value) { return MediaTime(value, {1, 600}); };
    const std::vector<PlaybackComposition::Segment> segments = {
        {grid(0), grid(600), grid(0)},
        {grid(1201), grid(899), grid(600)},
    };
    composition.tracks = {{Track::Kind::video, movie, 0, false, segments},
                          {Track::Kind::audio, movie, 1, false, segments}};
    EXPECT_EQ(PlaybackPlan::timeline(composition),
              "edl://%22%/tmp/Täke, 1; 50%.mov,start=0,length=1;"
              "%22%/tmp/Täke, 1; 50%.mov,start=2.0016666666666665,length=1.4983333333333333;");

    // Without video the first audio track lays the stretches; without tracks there is nothing.
    composition.tracks.erase(composition.tracks.begin());
    EXPECT_EQ(PlaybackPlan::timeline(composition).substr(0, 41), "edl://%22%/tmp/Täke, 1; 50%.mov,start=0,");
    EXPECT_EQ(PlaybackPlan::timeline(PlaybackComposition{}), "");
}

TEST(PlaybackPlan, TracksAreMixedAtTheirOwnLevels) {
    EXPECT_EQ(PlaybackPlan::mixFilter(2), "[aid1] [aid2] amix=inputs=2:normalize=0 [ao]");
    EXPECT_EQ(PlaybackPlan::mixFilter(3), "[aid1] [aid2] [aid3] amix=inputs=3:normalize=0 [ao]");
}

TEST(PlaybackPlan, TheMovieIsPlayedAsItIsOnlyWithoutCutsMixOrSecondTrack) {
    struct Case {
        bool cuts, mix;
        int tracks;
        bool composition;
    };
    const Case cases[] = {
        {false, false, 0, false}, {false, false, 1, false}, {false, false, 2, true}, {false, false, 3, true},
        {true, false, 1, true},   {false, true, 1, true},   {true, true, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaybackPlan::needsComposition(c.cuts, c.mix, c.tracks), c.composition)
            << "cuts " << c.cuts << ", mix " << c.mix << ", " << c.tracks << " tracks";
    }
}

TEST(PlaybackPlan, ASeekAimsOneFrameEarlyLessTheMargin) {
    PlaybackPlan plan;
    EXPECT_DOUBLE_EQ(plan.seekTarget(1.25), 1.25); // frame rate unknown: as asked
    plan.frameRate = 10;
    EXPECT_NEAR(plan.seekTarget(1.25), 1.156, 1e-12);
    EXPECT_NEAR(plan.seekTarget(2.0), 1.906, 1e-12);
    EXPECT_EQ(plan.seekTarget(0.05), 0.0);
    plan.frameRate = 60;
    EXPECT_NEAR(plan.seekTarget(1.0), 1.0 - 1.0 / 60 + 0.006, 1e-12);
}

} // namespace
} // namespace ostraline::test
