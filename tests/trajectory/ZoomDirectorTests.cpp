/*
 * Checks how recorded input becomes zoom beats. The director groups clicks, scrolls and key
 * presses into clusters by the pauses between them; only when there are none does it look for
 * rests of the pointer and cluster those instead. A cluster's first and last times set the beat's
 * start and end, its positions the centre, and their spread the scale. The last test merges fresh
 * beats into a track that already holds hand-edited ones. Expected times share the same numbers:
 * 0.35 s before the first event, 1.15 s after the last, and a gap of 1.2 s.
 */
#include "Fixtures.hpp"
#include "trajectory/ZoomDirector.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ostraline {
namespace {

using fixtures::click;
using fixtures::event;
using fixtures::move;
using fixtures::recording;
using Kind = InputEvent::Kind;
using Style = CameraTrack::Style;

ZoomDirector director(Style style = Style::dynamic) {
    return ZoomDirector::standard(style);
}

// Expected span of one beat, in seconds of the recording.
struct Times {
    double start;
    double end;
};

TEST(ZoomDirector, SingleClickMakesOneFullBeat) {
    const auto beats = director().beats(recording({click(0.2)}));
    ASSERT_EQ(beats.size(), 1u);
    const ZoomBeat& beat = beats[0];
    // 0.2 - 0.35 is negative, so the start is raised to 0. The end stays at 0.2 + 1.15 = 1.35; the
    // beat is not shifted to regain its usual 1.5 s.
    EXPECT_EQ(beat.start, 0);
    EXPECT_DOUBLE_EQ(beat.end, 1.35);
    EXPECT_EQ(beat.center, (Point{0.5, 0.5}));
    EXPECT_DOUBLE_EQ(beat.scale, 1.9);
    EXPECT_EQ(beat.rampIn, 0.35);
    EXPECT_EQ(beat.rampOut, 0.35);
    EXPECT_EQ(beat.easing, Easing::easeInOut);
    EXPECT_TRUE(beat.isGenerated);
}

TEST(ZoomDirector, StyleOffGeneratesNothing) {
    // The clicks and the scroll alone would give a beat in the other styles, so an empty result
    // can only come from the style.
    const auto full = recording({click(1), click(1.5), event(2, Kind::scroll), move(3, 10), move(5, 10)});
    EXPECT_TRUE(director(Style::off).beats(full).empty());
}

TEST(ZoomDirector, NoActivityAndNoRestGivesNoBeats) {
    EXPECT_TRUE(director().beats(recording({})).empty());
    // Only one move: too few to find a rest.
    EXPECT_TRUE(director().beats(recording({move(1, 10), event(2, Kind::up)})).empty());
}

// Pauses measured between stored neighbours; a pause of exactly clusterGap stays in the cluster.
TEST(ZoomDirector, ClustersAndBeatTimes) {
    struct Case {
        std::string name;
        std::vector<InputEvent> events;
        double duration;
        std::vector<Times> beats;
    };
    // Clicks at 0 and 1.25 make two beats that overlap, 0 to 1.15 and 0.9 to 2.4, and are not
    // merged. A cluster may grow as long as its pauses stay short: the chain runs from 1 - 0.35 =
    // 0.65 to 4.1 + 1.15 = 5.25. An end past the recording is kept, as 9.9 + 1.15 = 11.05 shows
    // for a length of 10 s.
    const std::vector<Case> cases = {
        {"pause of exactly the gap", {click(0), click(1.2)}, 60, {{0, 2.35}}},
        {"pause just over the gap overlaps", {click(0), click(1.25)}, 60, {{0, 1.15}, {0.9, 2.4}}},
        {"long chain of short pauses", {click(1), click(2), click(3), click(4.1)}, 60, {{0.65, 5.25}}},
        {"ends past the recording", {click(9.9)}, 10, {{9.55, 11.05}}},
        // Stored out of order: a negative pause never closes a cluster, and the result is sorted.
        {"out of order", {click(10), click(0), click(1.5)}, 60, {{1.15, 2.65}, {9.65, 9.95}}},
        {"scroll and key press count",
         {event(4, Kind::scroll, 5, 5), event(9, Kind::keyPress, 5, 5)},
         60,
         {{3.65, 5.15}, {8.65, 10.15}}},
    };
    // In the out of order row the pause from 10 to 0 is negative, so both clicks share a cluster
    // whose last time is 0. Its beat starts at 9.65, and since 0 + 1.15 lies before that, the end
    // becomes 9.65 + 0.3 = 9.95. The click at 1.5 follows 1.5 s after the one at 0, opens a second
    // cluster and sorts first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto beats = director().beats(recording(c.events, {1920, 1080}, c.duration));
        ASSERT_EQ(beats.size(), c.beats.size());
        for (std::size_t i = 0; i < beats.size(); ++i) {
            EXPECT_NEAR(beats[i].start, c.beats[i].start, 1e-12) << i;
            EXPECT_NEAR(beats[i].end, c.beats[i].end, 1e-12) << i;
        }
    }
}

TEST(ZoomDirector, UpAndDragAreNeverInterest) {
    // Drags are rest material only; with a click present they are ignored, as are releases.
    const auto beats =
        director().beats(recording({click(1, 100, 100), event(1.1, Kind::drag, 1900, 1000),
                                    event(1.2, Kind::up, 1900, 1000), event(5, Kind::up, 10, 10)}));
    // A release that counted would show in two ways: the one at 5 s would add a second beat, and
    // the one at 1.2 s would move the end from 2.15 to 2.35.
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_NEAR(beats[0].center.x, 100.0 / 1920, 1e-12);
    EXPECT_DOUBLE_EQ(beats[0].scale, 1.9);
    EXPECT_NEAR(beats[0].end, 2.15, 1e-12);
}

TEST(ZoomDirector, KeyPressAimsAtItsRecordedLocation) {
    const auto beats = director().beats(recording({event(2, Kind::keyPress, 480, 270)}));
    ASSERT_EQ(beats.size(), 1u);
    // 480 / 1920 and 270 / 1080 both give 0.25.
    EXPECT_EQ(beats[0].center, (Point{0.25, 0.25}));
}

// The spread of one cluster sets the scale: cap x (1 - spread), at least 1.15, at most cap.
TEST(ZoomDirector, ScaleFollowsSpreadPerStyle) {
    struct Case {
        Style style;
        double secondX; // first click at x 0 on a 1000 x 1000 recording
        double scale;
    };
    // Both clicks share y, so the spread is secondX / 1000. At 250 dynamic gives 1.9 x 0.75 =
    // 1.425; at 400 it gives 1.9 x 0.6 = 1.14, raised to 1.15. Subtle meets that floor between 170
    // (1.4 x 0.83 = 1.162) and 180 (1.4 x 0.82 = 1.148).
    const std::vector<Case> cases = {
        {Style::dynamic, 0, 1.9},    {Style::dynamic, 250, 1.425},  {Style::dynamic, 400, 1.15},
        {Style::dynamic, 900, 1.15}, {Style::subtle, 0, 1.4},       {Style::subtle, 170, 1.162},
        {Style::subtle, 180, 1.15},  {Style::cinematic, 200, 2.08}, {Style::cinematic, 0, 2.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.style)) + " at " + std::to_string(c.secondX));
        const auto beats =
            director(c.style).beats(recording({click(1, 0, 500), click(2, c.secondX, 500)}, {1000, 1000}));
        ASSERT_EQ(beats.size(), 1u);
        EXPECT_NEAR(beats[0].scale, c.scale, 1e-9);
        // The midpoint of 0 and secondX, divided by the width of 1000.
        EXPECT_NEAR(beats[0].center.x, c.secondX / 2000, 1e-12);
    }
    // Opposite corners spread over the whole screen (the larger axis counts).
    for (Style style : {Style::subtle, Style::dynamic, Style::cinematic}) {
        const auto beats = director(style).beats(recording({click(1, 0, 0), click(1.5, 1920, 1080)}));
        ASSERT_EQ(beats.size(), 1u);
        EXPECT_DOUBLE_EQ(beats[0].scale, 1.15);
        EXPECT_EQ(beats[0].center, (Point{0.5, 0.5}));
    }
}

TEST(ZoomDirector, ZeroWidthRecording) {
    const auto beats = director().beats(recording({click(1, 0, 100), click(1.5, 400, 900)}, {0, 1000}));
    ASSERT_EQ(beats.size(), 1u);
    // No x can be divided by a width of 0, so the centre falls back to 0.5 there; y is simply the
    // middle of 100 and 900 on a height of 1000.
    EXPECT_EQ(beats[0].center, (Point{0.5, 0.5}));
    EXPECT_DOUBLE_EQ(beats[0].scale, 1.9); // no spread without a width
    // The dwell radius is 0 too: any step away ends a rest.
    const auto rests =
        director().beats(recording({move(1, 5), move(2, 5), move(2.1, 6), move(3, 6)}, {0, 1000}));
    ASSERT_EQ(rests.size(), 1u); // two rests of 1 s and 0.9 s, anchored 1.1 s apart: one cluster
    EXPECT_NEAR(rests[0].start, 0.65, 1e-12);
    EXPECT_NEAR(rests[0].end, 2.1 + 1.15, 1e-12);
}

// With no interest events, rests of the pointer become the beats' anchors.
TEST(ZoomDirector, DwellAnchors) {
    struct Case {
        std::string name;
        std::vector<InputEvent> events;
        std::vector<Times> beats;
        // One centre and one scale per row are enough, since no row expects more than one beat.
        Point center;
        double scale = 1.9;
    };
    // Radius: 4 % of 1080 = 43.2 px, measured from the rest's first event.
    const std::vector<Case> cases = {
        {"rest of 0.7 s",
         {move(1.0, 100, 100), move(1.3, 130, 100), move(1.7, 100, 130)},
         {{0.65, 2.15}},
         {110.0 / 1920, 110.0 / 1080}},
        {"rest just too short", {move(1.0, 100, 100), move(1.3, 130, 100), move(1.69, 100, 130)}, {}, {}},
        {"long rest timed from its start",
         {move(1.0, 100, 100), move(6.0, 100, 100)},
         {{0.65, 2.15}},
         {100.0 / 1920, 100.0 / 1080}},
        {"distance equal to the radius stays",
         {move(1.0, 0, 0), move(1.8, 43.2, 0)},
         {{0.65, 2.15}},
         {21.6 / 1920, 0}},
        {"measured from the first, not the previous",
         {move(1.0, 0, 0), move(1.2, 40, 0), move(1.4, 80, 0), move(1.6, 120, 0)},
         {},
         {}},
        {"drags rest too",
         {event(3, Kind::drag, 10, 10), event(4, Kind::drag, 10, 10)},
         {{2.65, 4.15}},
         {10.0 / 1920, 10.0 / 1080}},
        {"rests within the gap share a beat",
         {move(1, 0, 0), move(2, 0, 0), move(2.1, 500, 0), move(3, 500, 0)},
         {{0.65, 3.25}},
         {250.0 / 1920, 0},
         1.9 * (1 - 500.0 / 1920)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto beats = director().beats(recording(c.events));
        ASSERT_EQ(beats.size(), c.beats.size());
        for (std::size_t i = 0; i < beats.size(); ++i) {
            EXPECT_NEAR(beats[i].start, c.beats[i].start, 1e-12);
            EXPECT_NEAR(beats[i].end, c.beats[i].end, 1e-12);
            EXPECT_NEAR(beats[i].center.x, c.center.x, 1e-12);
            EXPECT_NEAR(beats[i].center.y, c.center.y, 1e-12);
            EXPECT_DOUBLE_EQ(beats[i].scale, c.scale);
        }
    }
}

TEST(ZoomDirector, ClicksWinOverRests) {
    // The two moves form a rest of 4 s that would start a beat at 0.65 by itself. One click, even
    // 15 s later, is enough for rests to be left out.
    const auto beats = director().beats(recording({move(1, 10, 10), move(5, 10, 10), click(20, 960, 540)}));
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_NEAR(beats[0].start, 19.65, 1e-12);
}

// Equal input gives equal times but fresh ids, so an id cannot be used to match a beat across two
// runs.
TEST(ZoomDirector, EachCallMakesNewIds) {
    const auto a = director().beats(recording({click(1), click(5)}));
    const auto b = director().beats(recording({click(1), click(5)}));
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NE(a[0].id, b[0].id);
    EXPECT_NE(a[0].id, a[1].id);
    EXPECT_EQ(a[1].start, b[1].start);
}

// Scale, ramps and easing differ from those of a fresh beat, so equality with a kept beat also
// shows that it was not rebuilt.
ZoomBeat handBeat(double start, double end, bool generated = false) {
    return ZoomBeat(Uuid(), start, end, Point{0.2, 0.3}, 2.2, 0.5, 0.5, Easing::spring, generated);
}

TEST(ZoomDirector, RegenerateKeepsHandEditedBeatsAndTheTrackStyle) {
    const ZoomBeat edited = handBeat(0.65, 9); // same start as the fresh beat, overlapping it
    const ZoomBeat later = handBeat(30, 31);
    // later stands before edited here, so the result also shows that kept beats are put in order
    // of start.
    const CameraTrack track({handBeat(2, 3, true), later, edited, handBeat(40, 41, true)}, Style::cinematic);

    // Fresh beats take their scale from the director, 1.9 for dynamic, while the track keeps its
    // own cinematic style. The clicks start beats at 0.65 and 9.65. The first overlaps edited, yet
    // both stay and edited is unchanged.
    const CameraTrack result = director(Style::dynamic).regenerate(track, recording({click(1), click(10)}));
    EXPECT_EQ(result.style, Style::cinematic);
    ASSERT_EQ(result.beats.size(), 4u);
    EXPECT_TRUE(result.beats[0].isGenerated); // fresh before hand-edited on an equal start
    EXPECT_DOUBLE_EQ(result.beats[0].scale, 1.9);
    EXPECT_EQ(result.beats[1], edited);
    EXPECT_TRUE(result.beats[2].isGenerated);
    EXPECT_NEAR(result.beats[2].start, 9.65, 1e-12);
    EXPECT_EQ(result.beats[3], later);

    // Off is not a no-op: the two old generated beats still go, and nothing takes their place.
    const CameraTrack off = director(Style::off).regenerate(track, recording({click(1)}));
    ASSERT_EQ(off.beats.size(), 2u);
    EXPECT_EQ(off.beats[0], edited);
    EXPECT_EQ(off.beats[1], later);
    EXPECT_EQ(off.style, Style::cinematic);
}

} // namespace
} // namespace ostraline
