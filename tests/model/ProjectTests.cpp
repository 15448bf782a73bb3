/*
 * Checks how spans and projects are built, read from JSON and written back, and how a project's
 * cuts and silences become a time map and a copy in output time. The reading tests start from one
 * small JSON text and change a single top-level key per case. The trim tests use a project built
 * in memory, whose beats, caption words and click are placed around a cut from 2 to 4 s.
 * effectiveTrim joins the manual cuts with the stored trim, the latter only while silence trimming
 * is on, and applyingTrim carries the project and a separately passed event list through the
 * result.
 */
#include "ValueTestSupport.hpp"
#include "model/Project.hpp"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace ostraline;
using namespace ostraline::testing;
using Kind = DecodingError::Kind;

namespace {

// Holds just the keys that a project must have, so whatever else is found after reading comes from
// defaults. The source also leaves out its event list and both captured flags.
const char* const minimalProject = R"({
  "id": "5f0c3a9e-1b2d-4c3e-9f4a-5b6c7d8e9f01",
  "name": "Demo",
  "source": {"mediaURL": "file:///tmp/take.mov", "size": {"width": 320, "height": 180}, "frameRate": 30,
             "duration": 10}
})";

// Gives the minimal project as text with one top-level key changed. The text <remove> erases the
// key, while nullptr stores a JSON null, so a case can tell a missing key from a null one.
std::string projectWith(const std::string& key, const Json& value) {
    auto json = parseJson(minimalProject);
    // The type check has to come first, because get<std::string>() throws on a value that is not a
    // string.
    if (value.is_string() && value.get<std::string>() == "<remove>")
        json.erase(key);
    else
        json[key] = value;
    return json.dump();
}

ZoomBeat beat(double start, double end) {
    ZoomBeat b;
    b.start = start;
    b.end = end;
    b.scale = 2;
    b.rampIn = 0.3;
    b.rampOut = 0.3;
    return b;
}

// The trim is stored whatever the trimming flag says. The flag only decides whether effectiveTrim
// uses it, so a test can have stored silences that do not count.
Project project(double duration, std::vector<Span> cuts, std::optional<TimeMap> trim, bool trimming) {
    // The press at 2.5 s lies inside a cut from 2 to 4, which shows whether applyingTrim touches
    // the recording's own events.
    Recording source(Url::fromFilePath("/tmp/take-1.mov"), {320, 180}, 30, duration,
                     {{2.5, InputEvent::Kind::down, {1, 1}}});
    // This is a copy, so setting the switch below leaves the standard values as they are for the
    // other tests.
    auto audio = Project::standardAudio();
    audio.silence.isEnabled = trimming;
    // Under a cut from 2 to 4 the first cue loses one of its two words, while the second keeps its
    // word and only shifts.
    CaptionTrack captions(
        {CaptionTrack::Cue(Uuid(), {{"early", 1, 1.5, 1}, {"cut", 2.5, 3, 1}}),
         CaptionTrack::Cue(Uuid(), {{"late", 5, 6, 1}})},
        {"DejaVu Sans", 0.05, true, CaptionStyle::Position::bottom, "#FFFFFF", "#FFD24A", 0.55}, true);
    // The subtle style differs from the dynamic one that a project gets by default, so a style
    // lost in copying would show.
    return Project(Uuid(), "Demo", std::move(source), Project::standardCanvas(),
                   CameraTrack({beat(1, 3), beat(2.2, 3.8), beat(5, 12)}, CameraTrack::Style::subtle),
                   Project::standardCursor(), std::move(captions), audio, std::move(trim), std::move(cuts));
}

} // namespace

TEST(Span, TimesAreOrderedAndRangeIsHalfOpen) {
    const Uuid id;
    // Times given in the wrong order are swapped, not rejected: 5 and 3 make the same span as 3
    // and 5.
    const Span span(id, 5, 3);
    EXPECT_EQ(span.start, 3);
    EXPECT_EQ(span.end, 5);
    EXPECT_EQ(span.duration(), 2);
    EXPECT_EQ(span.range(), (TimeRange{3, 5}));
    EXPECT_EQ(span, Span(id, 3, 5));
    // Equal spans must hash alike, or unordered containers would keep both.
    EXPECT_EQ(std::hash<Span>{}(span), std::hash<Span>{}(Span(id, 3, 5)));

    const Span fromRange(TimeRange{7, 6});
    EXPECT_EQ(fromRange.start, 6);
    EXPECT_EQ(fromRange.end, 7);
    // A span made from a range alone gets a fresh id each time, so two spans over the same range
    // can still be told apart.
    EXPECT_NE(fromRange.id, Span(TimeRange{7, 6}).id);

    // Reading puts the times in order just as the constructor does, so a stored span with its ends
    // reversed still loads.
    const auto read =
        readJson<Span>(R"({"id": "5F0C3A9E-1B2D-4C3E-9F4A-5B6C7D8E9F01", "start": 5, "end": 3})");
    EXPECT_EQ(read.start, 3);
    EXPECT_EQ(read.end, 5);
    EXPECT_EQ(roundTrip(read), read);
    expectFailures<Span>({
        {"no id", R"({"start": 1, "end": 2})", Kind::keyNotFound, "id"},
        {"no end", R"({"id": "5F0C3A9E-1B2D-4C3E-9F4A-5B6C7D8E9F01", "start": 1})", Kind::keyNotFound, "end"},
    });
}

TEST(Project, MissingKeysTakeTheStandardValues) {
    const auto p = readJson<Project>(minimalProject);
    // The id is lower case in the text and comes back in upper case.
    EXPECT_EQ(p.id.uuidString(), "5F0C3A9E-1B2D-4C3E-9F4A-5B6C7D8E9F01");
    EXPECT_EQ(p.name, "Demo");
    EXPECT_EQ(p.source.duration, 10);
    EXPECT_EQ(p.canvas.contentMode, ContentMode::fill);
    // Stops the test if another kind of background is held, since std::get would then throw.
    ASSERT_TRUE(std::holds_alternative<Background::Solid>(p.canvas.background.value));
    EXPECT_EQ(std::get<Background::Solid>(p.canvas.background.value).hex, "#101014");
    EXPECT_EQ(p.canvas.inset, 0.06);
    EXPECT_EQ(p.canvas.cornerRadius, 12);
    EXPECT_EQ(p.canvas.shadow.radius, 48);
    EXPECT_EQ(p.canvas.shadow.opacity, 0.45);
    EXPECT_EQ(p.canvas.shadow.offset, (Point{0, 24}));
    EXPECT_FALSE(p.canvas.deviceFrame);
    EXPECT_EQ(p.canvas.contentAnchor, (Point{0.5, 0.5}));
    EXPECT_TRUE(p.camera.beats.empty());
    EXPECT_EQ(p.camera.style, CameraTrack::Style::dynamic);
    EXPECT_EQ(p.cursor.smoothing, 0.7);
    EXPECT_EQ(p.cursor.scale, 1.0);
    EXPECT_TRUE(p.cursor.motionBlur);
    EXPECT_TRUE(p.cursor.clickRipple);
    EXPECT_EQ(p.cursor.hideWhenIdle, 3.0);
    EXPECT_FALSE(p.captions);
    EXPECT_EQ(p.audio, Project::standardAudio());
    EXPECT_EQ(p.audio.clickGain, 0.35);
    EXPECT_EQ(p.audio.silence.padding, 0.12);
    EXPECT_FALSE(p.audio.music);
    EXPECT_FALSE(p.trim);
    EXPECT_TRUE(p.manualCuts.empty());

    // Null is read as missing; a present canvas follows its own defaults.
    const auto nulls = readJson<Project>(projectWith("captions", nullptr));
    EXPECT_FALSE(nulls.captions);
    EXPECT_EQ(readJson<Project>(projectWith("canvas", nullptr)).canvas.contentMode, ContentMode::fill);
    EXPECT_EQ(readJson<Project>(projectWith("canvas", Json::object())).canvas.contentMode, ContentMode::fit);
    EXPECT_EQ(readJson<Project>(projectWith("camera", nullptr)).camera.style, CameraTrack::Style::dynamic);
}

TEST(Project, ReadingFailures) {
    // Each row holds a label, the text to read, the expected kind of error and the path to the
    // key, where a list element appears as "Index 0". A null source is reported as valueNotFound
    // and a missing one as keyNotFound. A cursor given only in part is an error: the standard
    // cursor replaces a missing section, not single missing keys.
    expectFailures<Project>({
        {"no id", projectWith("id", "<remove>"), Kind::keyNotFound, "id"},
        {"no name", projectWith("name", "<remove>"), Kind::keyNotFound, "name"},
        {"no source", projectWith("source", "<remove>"), Kind::keyNotFound, "source"},
        {"null source", projectWith("source", nullptr), Kind::valueNotFound, "source"},
        {"bad id", projectWith("id", "5f0c3a9e"), Kind::dataCorrupted, "id"},
        {"cursor lacks a key",
         projectWith("cursor", Json{{"smoothing", 0.5}, {"scale", 1}, {"clickRipple", true}}),
         Kind::keyNotFound, "cursor.motionBlur"},
        {"camera style", projectWith("camera", Json{{"style", "wild"}}), Kind::dataCorrupted, "camera.style"},
        {"cut without id", projectWith("manualCuts", Json::parse(R"([{"start": 1, "end": 2}])")),
         Kind::keyNotFound, "manualCuts.Index 0.id"},
        {"trim type", projectWith("trim", 3), Kind::typeMismatch, "trim"},
        {"captions lack style", projectWith("captions", Json{{"cues", Json::array()}, {"isEnabled", true}}),
         Kind::keyNotFound, "captions.style"},
        {"audio type", projectWith("audio", "loud"), Kind::typeMismatch, "audio"},
    });
}

TEST(Project, WritingLeavesOutAbsentCaptionsAndTrimAndRoundTrips) {
    auto p = project(10, {Span(Uuid(), 2, 4)}, std::nullopt, false);
    // The helper always adds captions, so they are taken out here to get a project with neither
    // captions nor trim.
    p.captions.reset();
    const auto json = encodeJson(p);
    for (const char* key : {"id", "name", "source", "canvas", "camera", "cursor", "audio", "manualCuts"})
        EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_FALSE(json.contains("captions"));
    EXPECT_FALSE(json.contains("trim"));
    const auto back = roundTrip(p);
    EXPECT_FALSE(back.captions);
    EXPECT_FALSE(back.trim);

    auto full = project(10, {Span(Uuid(), 2, 4)}, TimeMap({{6, 7}}, 10), true);
    const auto again = roundTrip(full);
    EXPECT_EQ(again.id, full.id);
    EXPECT_EQ(again.manualCuts, full.manualCuts);
    EXPECT_EQ(again.trim, full.trim);
    EXPECT_EQ(again.camera.beats, full.camera.beats);
    ASSERT_TRUE(again.captions);
    EXPECT_EQ(again.captions->cues, full.captions->cues);
    EXPECT_EQ(again.audio, full.audio);
    EXPECT_EQ(again.source.mediaURL, full.source.mediaURL);
}

TEST(Project, EffectiveTrimCombinesCutsAndSilences) {
    const TimeMap silences({{6, 7}, {9, 10}}, 10);
    // Expected maps are built with the recording's duration, which counts in the comparison. In
    // the merging case the cut from 5 to 6.5 and the silence from 6 to 7 overlap and become 5 to
    // 7. A cut from 12 to 15 has nothing left once clamped to 10 s, which leaves the identity.
    const struct {
        const char* name;
        Project project;
        TimeMap expected;
    } cases[] = {
        {"trimming off ignores silences", project(10, {Span(Uuid(), 2, 4)}, silences, false),
         TimeMap({{2, 4}}, 10)},
        {"trimming on adds them", project(10, {Span(Uuid(), 2, 4)}, silences, true),
         TimeMap({{2, 4}, {6, 7}, {9, 10}}, 10)},
        {"trimming on without a trim", project(10, {Span(Uuid(), 2, 4)}, std::nullopt, true),
         TimeMap({{2, 4}}, 10)},
        {"cut beyond the recording", project(10, {Span(Uuid(), 12, 15)}, std::nullopt, false),
         TimeMap::identity(10)},
        {"cut across the end", project(10, {Span(Uuid(), 8, 15)}, std::nullopt, false),
         TimeMap({{8, 10}}, 10)},
        {"overlaps merge", project(10, {Span(Uuid(), 5, 6.5), Span(Uuid(), 1, 2)}, silences, true),
         TimeMap({{1, 2}, {5, 7}, {9, 10}}, 10)},
        // The stored trim's own duration is not consulted.
        {"silences clamped to the recording", project(8, {}, TimeMap({{7, 9}}, 20), true),
         TimeMap({{7, 8}}, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.project.effectiveTrim(), c.expected);
    }
    // Switching trimming on changes nothing stored.
    auto p = project(10, {}, silences, false);
    p.audio.silence.isEnabled = true;
    EXPECT_EQ(p.effectiveTrim(), TimeMap({{6, 7}, {9, 10}}, 10));
    EXPECT_EQ(p.trim, silences);
}

TEST(Project, ApplyingTrimWithoutRemovalsChangesNothing) {
    // With trimming off and no cuts, the stored silence from 6 to 7 does not count and the
    // effective map is the identity.
    const auto p = project(10, {}, TimeMap({{6, 7}}, 10), false);
    const std::vector<InputEvent> telemetry{{12, InputEvent::Kind::move, {1, 2}},
                                            {-1, InputEvent::Kind::up, {3, 4}}};
    const auto trimmed = p.applyingTrim(telemetry);
    EXPECT_EQ(trimmed.telemetry, telemetry); // not even clamped
    EXPECT_EQ(trimmed.project.camera.beats, p.camera.beats);
    EXPECT_EQ(trimmed.project.camera.beats[2].end, 12); // past the recording's end
    EXPECT_EQ(trimmed.project.source.duration, 10);
    // The stored trim survives here, whereas a copy with something really removed comes back
    // without one.
    EXPECT_EQ(trimmed.project.trim, p.trim);
}

TEST(Project, ApplyingTrimMakesTheOutputTimeCopy) {
    // Trimming is off, so only the cut applies: 10 s less 2 s gives 8 s. Counting the stored
    // silence as well would give 7 s.
    const auto p = project(10, {Span(Uuid(), 2, 4)}, TimeMap({{6, 7}}, 10), false);
    const std::vector<InputEvent> telemetry{{1, InputEvent::Kind::move, {1, 1}},
                                            {3, InputEvent::Kind::down, {2, 2}},
                                            {5, InputEvent::Kind::up, {3, 3}}};
    const auto trimmed = p.applyingTrim(telemetry);
    const auto& copy = trimmed.project;
    EXPECT_EQ(copy.source.duration, 8);
    EXPECT_FALSE(copy.trim);
    // The cuts stay in source time although the copy is in output time. Running the copy through
    // applyingTrim again would therefore cut 2 to 4 a second time.
    EXPECT_EQ(copy.manualCuts, p.manualCuts);
    EXPECT_EQ(copy.id, p.id);
    EXPECT_EQ(copy.name, p.name);
    EXPECT_EQ(copy.audio, p.audio);
    EXPECT_EQ(copy.source.mediaURL, p.source.mediaURL);
    // The recording's own events keep their source times; the carried events are the ones returned
    // in telemetry.
    EXPECT_EQ(copy.source.inputEvents, p.source.inputEvents); // not carried

    // Beats: [1, 3] -> [1, 2]; [2.2, 3.8] vanishes into the cut; [5, 12] -> [3, 8].
    ASSERT_EQ(copy.camera.beats.size(), 2u);
    EXPECT_EQ(copy.camera.beats[0].id, p.camera.beats[0].id);
    EXPECT_EQ(copy.camera.beats[0].end, 2);
    EXPECT_EQ(copy.camera.beats[1].start, 3);
    EXPECT_EQ(copy.camera.beats[1].end, 8);
    EXPECT_EQ(copy.camera.style, CameraTrack::Style::subtle);

    ASSERT_TRUE(copy.captions);
    ASSERT_EQ(copy.captions->cues.size(), 2u);
    EXPECT_EQ(copy.captions->cues[0].text(), "early");
    EXPECT_EQ(copy.captions->cues[1].words[0], (CaptionTrack::Word{"late", 3, 4, 1}));

    // The cut click leaves the pointer where it was, at the cut's end.
    const std::vector<InputEvent> expected{{1, InputEvent::Kind::move, {1, 1}},
                                           {2, InputEvent::Kind::move, {2, 2}},
                                           {3, InputEvent::Kind::up, {3, 3}}};
    EXPECT_EQ(trimmed.telemetry, expected);
}
