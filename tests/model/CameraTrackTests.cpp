/*
 * Checks the zoom beats of a camera track: clamping of their times, effective ramps, sorting,
 * editing by id, and the conversion of an older keyframe list into beats. Table rows pair an input
 * with its expected result, and helper functions build beats, keyframes and spoiled JSON. Times
 * are limited only in the beat constructor, while values read from JSON stay as stored, so the
 * helpers set fields directly to reach both situations. Reading a track prefers its beats and
 * migrates keyframes only when beats are absent or null; writing uses the beats form.
 */
#include "ValueTestSupport.hpp"
#include "model/CameraTrack.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unordered_set>

using namespace ostraline;
using namespace ostraline::testing;
using Kind = DecodingError::Kind;

namespace {

// The ids are in upper case, the form in which they are written back to JSON. Each text must
// parse, because the optional result is dereferenced unchecked.
const Uuid idA = *Uuid::fromString("AAAAAAAA-0000-4000-8000-000000000001");
const Uuid idB = *Uuid::fromString("BBBBBBBB-0000-4000-8000-000000000002");
const Uuid idC = *Uuid::fromString("CCCCCCCC-0000-4000-8000-000000000003");

// Assigns the fields one by one instead of using the clamping constructor, so tests can build
// beats that end before they start, such as 2 to 1.9.
ZoomBeat beat(const Uuid& id, double start, double end, double rampIn = 0.35, double rampOut = 0.35,
              bool generated = true) {
    ZoomBeat b;
    b.id = id;
    b.start = start;
    b.end = end;
    b.center = {0.25, 0.75};
    b.scale = 1.8;
    b.rampIn = rampIn;
    b.rampOut = rampOut;
    b.easing = Easing::spring;
    b.isGenerated = generated;
    return b;
}

// Two things here are deliberate: the end lies before the start, to show that reading does not
// clamp, and the id is in lower case, to show that writing turns it into upper case.
const char* const beatText = R"({"id": "aaaaaaaa-0000-4000-8000-000000000001", "start": 2, "end": 1.9,
    "center": {"x": 0.25, "y": 0.75}, "scale": 1.8, "rampIn": 0.35, "rampOut": 0.35, "easing": "spring",
    "isGenerated": true})";

// Returns the JSON text with one top-level key changed. The text "<remove>" is a marker that
// erases the key; any other value is stored, so passing nullptr gives a key holding null, which is
// a different failure from a missing key.
std::string replaced(const char* text, const std::string& key, const Json& value) {
    auto json = parseJson(text);
    if (value.is_string() && value.get<std::string>() == "<remove>")
        json.erase(key);
    else
        json[key] = value;
    return json.dump();
}

// With no generated argument the flag stays unset, as in a keyframe that does not mention it. The
// migration rows expect such keyframes to yield generated beats.
CameraTrack::LegacyKeyframe keyframe(double time, double scale, Point center,
                                     std::optional<bool> generated = std::nullopt) {
    CameraTrack::LegacyKeyframe k;
    k.time = time;
    k.scale = scale;
    k.center = center;
    k.isGenerated = generated;
    return k;
}

std::vector<Uuid> ids(const std::vector<ZoomBeat>& beats) {
    std::vector<Uuid> out;
    for (const auto& b : beats)
        out.push_back(b.id);
    return out;
}

} // namespace

TEST(ZoomBeat, ClampingConstructorLimitsOnlyTheTwoTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        // The start is raised to at least 0 first, then the end to at least start + 0.3. So -1 to
        // 0.1 becomes 0 to 0.3, and 2 to 2.1 becomes 2 to 2.3. A NaN start turns into 0 and a NaN
        // end into the minimum, so 1 to NaN becomes 1 to 1.3.
        double start, end, expectedStart, expectedEnd;
    } cases[] = {
        {-1, 0.1, 0, 0.3}, {2, 2.1, 2, 2.3}, {2, 9, 2, 9}, {nan, 5, 0, 5}, {1, nan, 1, 1.3}, {1, 1.3, 1, 1.3},
    };
    for (const auto& c : cases) {
        const ZoomBeat b(idA, c.start, c.end, {0.1, 0.2}, 3.5, 4, 5, Easing::linear, true);
        EXPECT_EQ(b.start, c.expectedStart) << c.start << " " << c.end;
        // The end may come from adding 0.3 to the start, so it is compared with a tolerance for
        // rounding, unlike the start.
        EXPECT_DOUBLE_EQ(b.end, c.expectedEnd) << c.start << " " << c.end;
        // Ramps, scale and everything else are stored as given, even when longer than the beat.
        EXPECT_EQ(b.rampIn, 4);
        EXPECT_EQ(b.rampOut, 5);
        EXPECT_EQ(b.scale, 3.5);
        EXPECT_EQ(b.center, (Point{0.1, 0.2}));
    }
}

TEST(ZoomBeat, DurationContainsAndEffectiveRamps) {
    const auto b = beat(idA, 1.0, 1.5);
    EXPECT_DOUBLE_EQ(b.duration(), 0.5);
    EXPECT_TRUE(b.contains(1.0));
    // Both ends belong to the beat.
    EXPECT_TRUE(b.contains(1.5));
    EXPECT_FALSE(b.contains(1.5000001));
    EXPECT_FALSE(b.contains(0.9999999));
    // The stored ramps of 0.35 each add up to 0.7, more than the beat's 0.5, so they shrink to
    // 0.25 each and just fill it. The next line has ramps of 0.1 and 0.25, which fit and stay
    // unchanged.
    EXPECT_EQ(b.effectiveRamps(), (ZoomBeat::Ramps{0.25, 0.25}));
    EXPECT_EQ(beat(idA, 1.0, 1.5, 0.1, 0.25).effectiveRamps(), (ZoomBeat::Ramps{0.1, 0.25}));
    // Duration is plainly end minus start, so a beat stored the wrong way round gives a negative
    // value.
    EXPECT_EQ(beat(idA, 2, 1).duration(), -1);
}

TEST(ZoomBeat, EqualityAndHashCoverAllFields) {
    const auto a = beat(idA, 1, 2);
    EXPECT_EQ(a, beat(idA, 1, 2));
    EXPECT_EQ(std::hash<ZoomBeat>{}(a), std::hash<ZoomBeat>{}(beat(idA, 1, 2)));
    auto other = a;
    other.easing = Easing::linear;
    EXPECT_NE(a, other);
    // Starting again from the original makes the flag the only difference, so the easing change
    // above cannot hide a field left out of the comparison.
    other = a;
    other.isGenerated = false;
    EXPECT_NE(a, other);
    // The two beats differ only in their id, which is enough to keep both in the set.
    std::unordered_set<ZoomBeat> set{a, beat(idB, 1, 2)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ZoomBeat, JsonKeepsStoredValuesAndRoundTrips) {
    // A stored beat that ends before it starts keeps exactly its values: only the constructor clamps.
    const auto read = readJson<ZoomBeat>(beatText);
    // The helper does not clamp either, so this comparison fails if reading were to move the end
    // from 1.9 to 2.3.
    EXPECT_EQ(read, beat(idA, 2, 1.9));
    EXPECT_EQ(roundTrip(read), read);
    const auto json = encodeJson(read);
    EXPECT_EQ(json.at("id"), "AAAAAAAA-0000-4000-8000-000000000001");
    EXPECT_EQ(json.at("easing"), "spring");
    // One key for each of the nine fields that the helper fills in.
    EXPECT_EQ(json.size(), 9u);
}

TEST(ZoomBeat, EveryKeyIsRequiredAndValuesAreChecked) {
    std::vector<FailureCase> cases;
    for (const char* key :
         {"id", "start", "end", "center", "scale", "rampIn", "rampOut", "easing", "isGenerated"})
        cases.push_back({key, replaced(beatText, key, "<remove>"), Kind::keyNotFound, key});
    cases.push_back({"bad uuid", replaced(beatText, "id", "nope"), Kind::dataCorrupted, "id"});
    cases.push_back(
        {"easing case", replaced(beatText, "easing", "EaseInOut"), Kind::dataCorrupted, "easing"});
    // A number in place of the easing is a typeMismatch, while a text that matches no easing is
    // dataCorrupted. The match is case-sensitive, so "EaseInOut" does not stand for "easeInOut".
    cases.push_back({"easing type", replaced(beatText, "easing", 3), Kind::typeMismatch, "easing"});
    // A null value is reported as valueNotFound, unlike a missing key, which is keyNotFound.
    cases.push_back({"null start", replaced(beatText, "start", nullptr), Kind::valueNotFound, "start"});
    cases.push_back({"center type", replaced(beatText, "center", "middle"), Kind::typeMismatch, "center"});
    // The new center is an object holding only y, so the error path goes one level deeper and
    // names the missing x.
    cases.push_back(
        {"center.x", replaced(beatText, "center", Json{{"y", 1}}), Kind::keyNotFound, "center.x"});
    expectFailures<ZoomBeat>(cases);
}

TEST(CameraTrack, StylesAndEasingsHaveTheirTextsInOrder) {
    const auto styles = allCases<CameraTrack::Style>();
    // Must stop the test on a mismatch, because the loop below uses the same index for the
    // expected rows.
    ASSERT_EQ(styles.size(), 4u);
    const struct {
        const char* raw;
        const char* name;
        const char* summary;
        double maximumScale;
    } expected[] = {
        {"off", "Full UI", "Never zooms. Shows the whole interface.", 1.0},
        {"subtle", "Subtle", "Gentle moves, up to 1.4×.", 1.4},
        {"dynamic", "Dynamic", "Follows the action, up to 1.9×.", 1.9},
        {"cinematic", "Cinematic", "Close and deliberate, up to 2.6×.", 2.6},
    };
    for (std::size_t i = 0; i < styles.size(); ++i) {
        EXPECT_EQ(rawValue(styles[i]), expected[i].raw);
        EXPECT_EQ(displayName(styles[i]), expected[i].name);
        EXPECT_EQ(summary(styles[i]), expected[i].summary);
        EXPECT_EQ(maximumScale(styles[i]), expected[i].maximumScale);
        EXPECT_EQ(fromRawValue<CameraTrack::Style>(expected[i].raw), styles[i]);
    }
    // "Dynamic" is the display name; only the lower-case raw text is accepted when reading.
    EXPECT_FALSE(fromRawValue<CameraTrack::Style>("Dynamic"));
    const auto easings = allCases<Easing>();
    const char* easingNames[] = {"linear", "easeIn", "easeOut", "easeInOut", "spring"};
    ASSERT_EQ(easings.size(), 5u);
    for (std::size_t i = 0; i < easings.size(); ++i)
        EXPECT_EQ(rawValue(easings[i]), easingNames[i]);
    EXPECT_FALSE(fromRawValue<Easing>("easeinout"));
}

TEST(CameraTrack, OrderedIsAStableSortByStart) {
    // B and C both start at 1, so a stable sort has to leave B before C as stored, while A,
    // starting at 3, moves to the end.
    const CameraTrack track({beat(idA, 3, 4), beat(idB, 1, 2), beat(idC, 1, 5)}, CameraTrack::Style::dynamic);
    EXPECT_EQ(ids(track.ordered()), (std::vector<Uuid>{idB, idC, idA}));
    // Sorting works on a copy; the stored beats keep their own order.
    EXPECT_EQ(ids(track.beats), (std::vector<Uuid>{idA, idB, idC}));
}

TEST(CameraTrack, UpdateReplacesTheFirstBeatWithTheIdAndMarksItHandEdited) {
    // The same id appears twice on purpose, to tell replacing the first match from replacing every
    // match.
    CameraTrack track({beat(idA, 1, 2), beat(idB, 3, 4), beat(idA, 5, 6)}, CameraTrack::Style::subtle);
    auto edited = beat(idA, 7, 8);
    // The flag is set before the call so that the check below proves update() clears it, whatever
    // the caller passes.
    edited.isGenerated = true;
    track.update(edited);
    ASSERT_EQ(track.beats.size(), 3u);
    EXPECT_EQ(track.beats[0].start, 7);
    EXPECT_FALSE(track.beats[0].isGenerated);
    EXPECT_EQ(track.beats[2], beat(idA, 5, 6)); // only the first is replaced

    const auto before = track.beats;
    // An id that is not in the track changes nothing; the beat is not appended.
    track.update(beat(idC, 0, 1));
    EXPECT_EQ(track.beats, before);
}

TEST(CameraTrack, RemoveDropsEveryBeatWithTheIdAndKeepsTheOrder) {
    CameraTrack track({beat(idA, 1, 2), beat(idB, 3, 4), beat(idA, 5, 6), beat(idC, 0, 1)},
                      CameraTrack::Style::subtle);
    // Unlike update(), which stops at the first match, this takes out both beats with the id.
    // Calling it again when none is left does nothing.
    track.remove(idA);
    EXPECT_EQ(ids(track.beats), (std::vector<Uuid>{idB, idC}));
    track.remove(idA);
    EXPECT_EQ(ids(track.beats), (std::vector<Uuid>{idB, idC}));
}

TEST(CameraTrack, MigrationOfKeyframesToBeats) {
    // Every keyframe position has its own centre, so the expected centre shows which keyframe a
    // beat took it from.
    const Point P{0.1, 0.1}, A{0.2, 0.2}, B{0.3, 0.3}, Q{0.4, 0.4}, C{0.5, 0.5};
    struct Expected {
        double start, end, scale;
        Point center;
        bool generated;
    };
    // A beat runs from the unzoomed keyframe before a zoomed run to the next unzoomed one, and
    // takes scale and centre from the run's peak. In the worked example the scales 1.0, 1.8, 2.2,
    // 1.0 at times 0, 2, 3, 5 give a beat from 0 to 5 at 2.2 with centre B. The keyframe at 5 then
    // also leads into the next run, giving 5 to 6 at 1.5.
    const struct {
        const char* name;
        // Order matters only for equal times: the rows include an unsorted list, which is sorted
        // first, and two keyframes at time 1, where the unzoomed one comes first in the list and
        // so remains the lead-in.
        std::vector<CameraTrack::LegacyKeyframe> keyframes;
        // A lone keyframe at 0 would give an empty beat, so its end is pushed to 0.3. A scale of
        // 1.001 still counts as unzoomed and yields no beat. Of several unzoomed keyframes in a
        // row only the last leads into the next run, here the one at 3. A single false flag on the
        // lead-in marks the whole beat as not generated.
        std::vector<Expected> beats;
    } cases[] = {
        {"worked example",
         {keyframe(0, 1.0, P), keyframe(2, 1.8, A), keyframe(3, 2.2, B), keyframe(5, 1.0, Q),
          keyframe(6, 1.5, C)},
         {{0, 5, 2.2, B, true}, {5, 6, 1.5, C, true}}},
        {"single zoomed keyframe", {keyframe(0, 2.0, A)}, {{0, 0.3, 2.0, A, true}}},
        {"1.001 is unzoomed", {keyframe(0, 1.001, A), keyframe(1, 1.0, B), keyframe(2, 1.001, C)}, {}},
        {"empty", {}, {}},
        {"sorted before the walk",
         {keyframe(4, 1.0, Q), keyframe(1, 1.0, P), keyframe(2, 1.6, A)},
         {{1, 4, 1.6, A, true}}},
        {"equal times keep file order",
         {keyframe(1, 1.0, P), keyframe(1, 1.5, A), keyframe(3, 1.0, Q)},
         {{1, 3, 1.5, A, true}}},
        {"equal peaks take the earlier centre",
         {keyframe(0, 1.7, A), keyframe(1, 1.7, B), keyframe(2, 1.0, Q)},
         {{0, 2, 1.7, A, true}}},
        {"lead-in says not generated",
         {keyframe(0, 1.0, P, false), keyframe(1, 1.5, A, true), keyframe(2, 1.0, Q, true)},
         {{0, 2, 1.5, A, false}}},
        {"negative start clamps to 0", {keyframe(-2, 1.5, A), keyframe(1, 1.0, Q)}, {{0, 1, 1.5, A, true}}},
        {"unclosed run ends at its last keyframe",
         {keyframe(1, 1.0, P), keyframe(2, 1.5, A), keyframe(4, 1.2, B)},
         {{1, 4, 1.5, A, true}}},
        {"unzoomed keyframes between runs leave no trace",
         {keyframe(0, 1.5, A), keyframe(1, 1.0, P), keyframe(2, 1.0, Q), keyframe(3, 1.0, P),
          keyframe(4, 1.4, C)},
         {{0, 1, 1.5, A, true}, {3, 4, 1.4, C, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto beats = CameraTrack::migrate(c.keyframes);
        ASSERT_EQ(beats.size(), c.beats.size());
        for (std::size_t i = 0; i < beats.size(); ++i) {
            EXPECT_EQ(beats[i].start, c.beats[i].start);
            EXPECT_DOUBLE_EQ(beats[i].end, c.beats[i].end);
            EXPECT_EQ(beats[i].scale, c.beats[i].scale);
            EXPECT_EQ(beats[i].center, c.beats[i].center);
            EXPECT_EQ(beats[i].isGenerated, c.beats[i].generated);
            // The keyframes built here carry no ramps or easing, so every migrated beat gets the
            // same fixed values.
            EXPECT_EQ(beats[i].rampIn, 0.35);
            EXPECT_EQ(beats[i].rampOut, 0.35);
            EXPECT_EQ(beats[i].easing, Easing::easeInOut);
        }
        if (beats.size() == 2) {
            // Beats are found by id in update() and remove(), so two migrated beats with one id
            // could not be edited separately.
            EXPECT_NE(beats[0].id, beats[1].id);
        }
    }
}

TEST(CameraTrack, ReadingTakesBeatsElseMigratesKeyframes) {
    const std::string keyframes =
        R"([{"time": 1, "center": {"x": 0.5, "y": 0.5}, "scale": 1}, {"time": 2, "center": {"x": 0.2, "y": 0.3}, "scale": 2}])";
    const std::string oneBeat = std::string("[") + beatText + "]";
    // A list of beats wins whenever it is present, even if empty; a null list counts as absent and
    // lets the keyframes be migrated. A missing or null style becomes dynamic.
    const struct {
        const char* name;
        std::string text;
        std::size_t beats;
        CameraTrack::Style style;
    } cases[] = {
        {"no keys", "{}", 0, CameraTrack::Style::dynamic},
        {"null style", R"({"style": null, "beats": []})", 0, CameraTrack::Style::dynamic},
        {"beats", R"({"style": "cinematic", "beats": )" + oneBeat + "}", 1, CameraTrack::Style::cinematic},
        {"empty beats win over keyframes", R"({"beats": [], "keyframes": )" + keyframes + "}", 0,
         CameraTrack::Style::dynamic},
        {"null beats migrate keyframes", R"({"beats": null, "style": "off", "keyframes": )" + keyframes + "}",
         1, CameraTrack::Style::off},
        {"null keyframes", R"({"keyframes": null})", 0, CameraTrack::Style::dynamic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto track = readJson<CameraTrack>(c.text);
        EXPECT_EQ(track.beats.size(), c.beats);
        EXPECT_EQ(track.style, c.style);
    }
    // Migrated: the lead-in at 1 starts the beat; it runs to its last keyframe at 2.
    const auto migrated = readJson<CameraTrack>(R"({"keyframes": )" + keyframes + "}");
    ASSERT_EQ(migrated.beats.size(), 1u);
    EXPECT_EQ(migrated.beats[0].start, 1);
    // The span from 1 to 2 is already longer than the 0.3 minimum, so the end is not moved.
    EXPECT_EQ(migrated.beats[0].end, 2);
    EXPECT_EQ(migrated.beats[0].center, (Point{0.2, 0.3}));

    // Written in the newer form from then on.
    const auto written = encodeJson(migrated);
    EXPECT_TRUE(written.contains("beats"));
    EXPECT_EQ(written.at("style"), "dynamic");
    EXPECT_FALSE(written.contains("keyframes"));
    EXPECT_EQ(written.size(), 2u);
    // Comparing the beats includes their ids. These were made during migration, and survive here
    // because the beats themselves are saved instead of the keyframes.
    EXPECT_EQ(roundTrip(migrated).beats, migrated.beats);
}

TEST(CameraTrack, ReadingFailures) {
    // Expected paths name list elements as "Index n", counted from 0. In the bad beat row the
    // other keys are missing as well, yet the error is about the id, so that is the first fault to
    // be reported.
    expectFailures<CameraTrack>({
        {"unknown style", R"({"style": "wild"})", Kind::dataCorrupted, "style"},
        {"style in another case", R"({"style": "Dynamic"})", Kind::dataCorrupted, "style"},
        {"style not text", R"({"style": 2})", Kind::typeMismatch, "style"},
        {"beats not a list", R"({"beats": {}})", Kind::typeMismatch, "beats"},
        // A malformed "beats" never falls back to keyframes.
        {"bad beat", R"({"beats": [{"id": "x"}], "keyframes": []})", Kind::dataCorrupted, "beats.Index 0.id"},
        {"keyframes not a list", R"({"keyframes": 3})", Kind::typeMismatch, "keyframes"},
        {"keyframe without time", R"({"keyframes": [{"center": {"x": 0, "y": 0}, "scale": 2}]})",
         Kind::keyNotFound, "keyframes.Index 0.time"},
        {"keyframe without scale", R"({"keyframes": [{"time": 0, "center": {"x": 0, "y": 0}}]})",
         Kind::keyNotFound, "keyframes.Index 0.scale"},
        {"keyframe without center", R"({"keyframes": [{"time": 0, "scale": 2}]})", Kind::keyNotFound,
         "keyframes.Index 0.center"},
    });
}
