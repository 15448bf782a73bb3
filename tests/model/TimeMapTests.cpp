/*
 * Checks the map between source time and the shorter output time that is left once ranges are
 * removed. A map first normalises its removals by clamping, sorting and merging them, and the
 * other tests rely on that form. From there come durations, kept ranges and time conversion both
 * ways, and then the carrying of beats, caption words and input events through the map. The last
 * test checks that removals read from JSON are normalised in the same way.
 */
#include "ValueTestSupport.hpp"
#include "model/TimeMap.hpp"

#include <gtest/gtest.h>

using namespace ostraline;
using namespace ostraline::testing;
using Kind = DecodingError::Kind;
using Ranges = std::vector<TimeRange>;

namespace {

// The fields beyond the times are set so that the comparison of whole beats below also covers
// centre, ramps, easing and origin.
ZoomBeat beat(double start, double end) {
    ZoomBeat b;
    b.start = start;
    b.end = end;
    b.center = {0.3, 0.6};
    b.scale = 2;
    b.rampIn = 0.2;
    b.rampOut = 0.4;
    b.easing = Easing::easeOut;
    b.isGenerated = true;
    return b;
}

CaptionStyle style() {
    return {"DejaVu Sans", 0.05, true, CaptionStyle::Position::center, "#FFFFFF", "#FF0000", 0.5};
}

} // namespace

TEST(TimeMap, NormalisationClampsSortsAndMerges) {
    // In the first case -1 to 2 is clamped to 0 to 2, grows to 3 by overlap and to 4 because 3 to
    // 4 touches it, while 10 to 12 shrinks to a point at 8 and is dropped. A reversed range is
    // dropped too, not swapped. A negative duration becomes 0, which leaves no room for any
    // removal.
    const struct {
        const char* name;
        Ranges given;
        double duration;
        Ranges removals;
        double sourceDuration;
    } cases[] = {
        {"clamped, overlapping, touching, outside", {{-1, 2}, {1.5, 3}, {3, 4}, {10, 12}}, 8, {{0, 4}}, 8},
        {"negative duration", {{0, 1}, {2, 3}}, -5, {}, 0},
        {"empty and reversed dropped", {{5, 5}, {2, 1}, {6, 7}}, 10, {{6, 7}}, 10},
        {"sorted, stable", {{6, 7}, {1, 2}, {1, 1.5}}, 10, {{1, 2}, {6, 7}}, 10},
        {"clamped to the end", {{8, 15}}, 10, {{8, 10}}, 10},
        {"reduced to a point at the end", {{10, 12}}, 10, {}, 10},
        {"nested", {{1, 9}, {2, 3}}, 10, {{1, 9}}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeMap map(c.given, c.duration);
        EXPECT_EQ(map.removals(), c.removals);
        EXPECT_EQ(map.sourceDuration(), c.sourceDuration);
    }
    // The order in which removals are given does not matter: both sides become 1 to 4 and 6 to 7.
    EXPECT_EQ(TimeMap({{6, 7}, {1, 3}, {2, 4}}, 10), TimeMap({{2, 4}, {6, 7}, {1, 3}}, 10));
    // The source duration is part of equality, even when the removals are the same.
    EXPECT_NE(TimeMap({{1, 3}}, 10), TimeMap({{1, 3}}, 11));
    EXPECT_EQ(TimeMap::identity(-3), TimeMap({}, 0));
    EXPECT_TRUE(TimeMap::identity(5).isIdentity());
}

TEST(TimeMap, DurationsKeptRangesAndRemoval) {
    // Kept ranges are the gaps between the removals, and empty ones are left out: a removal that
    // starts at 0 or runs to the end adds no zero-length range there. Removed and output durations
    // add up to the source duration.
    const struct {
        const char* name;
        TimeMap map;
        double removed, output;
        Ranges kept;
    } cases[] = {
        {"one removal", TimeMap({{2, 4}}, 10), 2, 8, {{0, 2}, {4, 10}}},
        {"from the start", TimeMap({{0, 3}}, 10), 3, 7, {{3, 10}}},
        {"everything", TimeMap({{0, 10}}, 10), 10, 0, {}},
        {"identity", TimeMap::identity(10), 0, 10, {{0, 10}}},
        {"zero duration", TimeMap::identity(0), 0, 0, {}},
        {"to the end", TimeMap({{1, 2}, {8, 10}}, 10), 3, 7, {{0, 1}, {2, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.map.removedDuration(), c.removed);
        EXPECT_DOUBLE_EQ(c.map.outputDuration(), c.output);
        EXPECT_EQ(c.map.keptRanges(), c.kept);
    }
    const TimeMap map({{2, 4}}, 10);
    // A removal includes its start but not its end, so the source goes on exactly at 4.
    EXPECT_TRUE(map.isRemoved(2));
    EXPECT_TRUE(map.isRemoved(3.999));
    EXPECT_FALSE(map.isRemoved(4));
    EXPECT_FALSE(map.isRemoved(1.999));
}

TEST(TimeMap, MappingTimesBothWays) {
    // Source times inside a removal all collapse onto the output time of its start, and later ones
    // shift back by what was removed before them: with 2 to 4 gone, 3 gives 2 and 6 gives 4. Going
    // back, a time on the seam gives the removal's start, so output 2 is source 2 and not 4, while
    // 2.5 is 4.5. Output 0 gives 3 when 0 to 3 is removed, as nothing is kept before it. Times
    // outside the range are clamped first.
    const struct {
        const char* name;
        TimeMap map;
        std::vector<std::pair<double, double>> toOutput;
        std::vector<std::pair<double, double>> toSource;
    } cases[] = {
        {"removal [2, 4) over 10 s",
         TimeMap({{2, 4}}, 10),
         {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {6, 4}, {-5, 0}, {50, 8}},
         {{2, 2}, {2.5, 4.5}, {20, 10}, {0, 0}, {-1, 0}, {8, 10}}},
        {"removal from 0", TimeMap({{0, 3}}, 10), {{0, 0}, {2, 0}, {3, 0}, {4, 1}}, {{0, 3}, {1, 4}}},
        {"two removals",
         TimeMap({{1, 2}, {5, 6}}, 10),
         {{1.5, 1}, {5, 4}, {5.5, 4}, {7, 5}},
         {{1, 1}, {4, 5}, {4.5, 6.5}}},
        {"everything removed", TimeMap({{0, 10}}, 10), {{5, 0}}, {{0, 10}, {3, 10}}},
        {"identity clamps only", TimeMap::identity(10), {{-1, 0}, {3, 3}, {11, 10}}, {{3, 3}, {12, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [source, output] : c.toOutput)
            EXPECT_DOUBLE_EQ(c.map.outputTimeForSource(source), output) << "source " << source;
        for (const auto& [output, source] : c.toSource)
            EXPECT_DOUBLE_EQ(c.map.sourceTimeForOutput(output), source) << "output " << output;
    }
}

TEST(TimeMap, CarriesBeatsAcrossCuts) {
    const TimeMap map({{1.25, 1.75}}, 10);
    // The beat's end maps from 1.75 to 1.25, and the 0.25 s that remain are too short for it to be
    // carried. The 0.5 s left of the next beat are enough.
    EXPECT_FALSE(map.apply(beat(1, 1.75))); // 0.25 s in output time
    const auto kept = beat(1, 2);
    const auto carried = map.apply(kept);
    ASSERT_TRUE(carried);
    // Starting from a copy of the source beat makes the comparison cover its id and the other
    // fields too. The ramps stay as they were, though 0.2 and 0.4 s together now exceed the beat's
    // 0.5 s.
    auto expected = kept;
    expected.start = 1;
    expected.end = 1.5;
    EXPECT_EQ(*carried, expected); // id, centre, scale, ramps, easing and origin unchanged

    // Carried values are not clamped by the beat constructor: the end of the recording bounds them.
    const auto pastEnd = TimeMap({{0, 1}}, 10).apply(beat(9, 12));
    ASSERT_TRUE(pastEnd);
    EXPECT_EQ(pastEnd->start, 8);
    EXPECT_EQ(pastEnd->end, 9);

    const CameraTrack track({beat(1, 1.75), kept, beat(5, 6)}, CameraTrack::Style::cinematic);
    const auto carriedTrack = map.apply(track);
    ASSERT_EQ(carriedTrack.beats.size(), 2u);
    EXPECT_EQ(carriedTrack.beats[0].id, kept.id);
    EXPECT_EQ(carriedTrack.beats[1].start, 4.5);
    EXPECT_EQ(carriedTrack.style, CameraTrack::Style::cinematic);
}

TEST(TimeMap, CarriesWordsAndCues) {
    const TimeMap map({{1.25, 3}}, 10);
    // The first word is dropped although 0.25 s of it lie before the removal; its middle, 1.25, is
    // where the removal starts. The second has its middle at 1.1 and is kept, with its end pulled
    // back from 1.3 to 1.25.
    const CaptionTrack::Cue cue(Uuid(),
                                {{"gone", 1.0, 1.5, 0.7}, {"kept", 0.9, 1.3, 0.8}, {"tail", 3.0, 3.01, 0.9}});
    const auto carried = map.apply(cue);
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->id, cue.id);
    ASSERT_EQ(carried->words.size(), 2u);
    EXPECT_EQ(carried->words[0], (CaptionTrack::Word{"kept", 0.9, 1.25, 0.8}));
    // A word squeezed to almost nothing lasts 0.05 s.
    EXPECT_EQ(carried->words[1].text, "tail");
    EXPECT_DOUBLE_EQ(carried->words[1].start, 1.25);
    EXPECT_DOUBLE_EQ(carried->words[1].end, 1.3);

    const CaptionTrack::Cue allGone(Uuid(), {{"gone", 1.5, 2.5, 1}});
    // A cue left without words is not carried, and neither is one that had none to begin with.
    EXPECT_FALSE(map.apply(allGone));
    EXPECT_FALSE(map.apply(CaptionTrack::Cue(Uuid(), {})));

    const CaptionTrack track({allGone, cue}, style(), false);
    const auto carriedTrack = map.apply(track);
    ASSERT_EQ(carriedTrack.cues.size(), 1u);
    EXPECT_EQ(carriedTrack.cues[0].id, cue.id);
    EXPECT_EQ(carriedTrack.style, style());
    EXPECT_FALSE(carriedTrack.isEnabled);
}

TEST(TimeMap, CarriesInputEventsDroppingRemovedOnes) {
    // The removed click's place stays as a move at the removal's end.
    const TimeMap map({{2, 4}}, 10);
    // The events at 2 and 3 are removed and together leave a single move with the later position.
    // The one at exactly 4 is kept with its own kind and lands on output time 2 as well, after
    // that move. The last is clamped to 10 and becomes 8.
    const std::vector<InputEvent> events{{1.0, InputEvent::Kind::move, {10, 20}},
                                         {2.0, InputEvent::Kind::down, {11, 21}},
                                         {3.0, InputEvent::Kind::up, {12, 22}},
                                         {4.0, InputEvent::Kind::keyPress, {13, 23}},
                                         {12.0, InputEvent::Kind::scroll, {14, 24}}};
    const std::vector<InputEvent> expected{{1.0, InputEvent::Kind::move, {10, 20}},
                                           {2.0, InputEvent::Kind::move, {12, 22}},
                                           {2.0, InputEvent::Kind::keyPress, {13, 23}},
                                           {8.0, InputEvent::Kind::scroll, {14, 24}}};
    EXPECT_EQ(map.apply(events), expected);
}

TEST(TimeMap, ThePointerMovedDuringARemovalIsWhereItWentWhenTheOutputGoesOn) {
    // Two removals with nothing kept between their events, and one that runs to the end.
    const TimeMap map({{2, 4}, {5, 6}, {9, 10}}, 10);
    // Each removal leaves one move of its own, at the last position reached inside it and at the
    // output time of its start. The drag at 3.5 therefore replaces the move at 2.5 and is itself
    // written as a move. For the removal from 9 to 10 that time is 9 less 3, or 6, which is the
    // very end of the output.
    const std::vector<InputEvent> events{{1.0, InputEvent::Kind::move, {10, 10}},
                                         {2.5, InputEvent::Kind::move, {20, 20}},
                                         {3.5, InputEvent::Kind::drag, {30, 30}},
                                         {5.5, InputEvent::Kind::move, {40, 40}},
                                         {9.5, InputEvent::Kind::move, {50, 50}}};
    const std::vector<InputEvent> expected{{1.0, InputEvent::Kind::move, {10, 10}},
                                           {2.0, InputEvent::Kind::move, {30, 30}},
                                           {3.0, InputEvent::Kind::move, {40, 40}},
                                           {6.0, InputEvent::Kind::move, {50, 50}}};
    EXPECT_EQ(map.apply(events), expected);
    EXPECT_TRUE(TimeMap::identity(10).apply(events) == events);
}

TEST(TimeMap, JsonIsNormalisedOnReading) {
    // The empty range at 5 and the reversed one are dropped, and 1 to 3 joins 2.5 to 4. Writing
    // gives the normalised removals, not the text that was read.
    const auto map = readJson<TimeMap>(
        R"({"removals": [{"start": 6, "end": 7}, {"start": 5, "end": 5}, {"start": 2, "end": 1}, {"start": 1, "end": 3}, {"start": 2.5, "end": 4}], "sourceDuration": 10})");
    EXPECT_EQ(map, TimeMap({{1, 4}, {6, 7}}, 10));
    const auto json = encodeJson(map);
    EXPECT_EQ(
        json,
        parseJson(R"({"removals": [{"start": 1, "end": 4}, {"start": 6, "end": 7}], "sourceDuration": 10})"));
    EXPECT_EQ(roundTrip(map), map);

    expectFailures<TimeMap>({
        {"no removals", R"({"sourceDuration": 1})", Kind::keyNotFound, "removals"},
        {"no duration", R"({"removals": []})", Kind::keyNotFound, "sourceDuration"},
        {"removals not a list", R"({"removals": {}, "sourceDuration": 1})", Kind::typeMismatch, "removals"},
        {"removal without end", R"({"removals": [{"start": 0}], "sourceDuration": 1})", Kind::keyNotFound,
         "removals.Index 0.end"},
        {"start not a number", R"({"removals": [{"start": "0", "end": 1}], "sourceDuration": 1})",
         Kind::typeMismatch, "removals.Index 0.start"},
    });
}
