/*
 * Checks how an edit is carried over to a new recording. Apart from the hash check, the tests
 * build an old document, pass it with a retake to RetakeSwap().apply, and read the returned
 * document and report. Hand-edited beats move with the ratio of the two durations, generated ones
 * are dropped and made afresh from the retake's events, and what belonged to the old speech, the
 * trim and the caption cues, is cleared. The report has to agree with what happened to the
 * document.
 */
#include "Fixtures.hpp"
#include "trajectory/RetakeSwap.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ostraline {
namespace {

using fixtures::click;
using fixtures::move;
using fixtures::recording;
using Style = CameraTrack::Style;

// The scale of 2.4 matches none of the scales expected of fresh beats (1.4 and 2.6), so an old
// generated beat that survived a swap would fail the scale check.
ZoomBeat handBeat(double start, double end, bool generated = false) {
    ZoomBeat b; // fields as given, unclamped
    b.start = start;
    b.end = end;
    b.center = Point{0.3, 0.7};
    b.scale = 2.4;
    b.rampIn = 0.2;
    b.rampOut = 0.6;
    b.easing = Easing::spring;
    b.isGenerated = generated;
    return b;
}

// A track without cues is not the same as no track: after a swap the first is still present and
// the second still absent, and neither counts as cleared.
CaptionTrack captions(bool withCues) {
    std::vector<CaptionTrack::Cue> cues;
    if (withCues) cues.emplace_back(Uuid(), std::vector{CaptionTrack::Word("hello", 1, 1.4, 0.9)});
    return CaptionTrack(
        std::move(cues),
        CaptionStyle("DejaVu Sans", 0.05, true, CaptionStyle::Position::top, "#FFFFFF", "#FFD60A", 0.5),
        false);
}

// Plants what a swap has to deal with: two trim ranges, a manual cut at 5 to 7 s, another at 70 to
// 80 s that lies past even the default 60 s end, and telemetry of its own that must not survive.
OstralineDocument document(std::vector<ZoomBeat> beats, double duration = 60, Style style = Style::dynamic,
                           std::optional<CaptionTrack> captionTrack = std::nullopt) {
    Recording source = recording({}, {1920, 1080}, duration);
    Project project(Uuid(), "Demo", source, Project::standardCanvas(), CameraTrack(std::move(beats), style),
                    Project::standardCursor(), std::move(captionTrack), Project::standardAudio(),
                    TimeMap({{20, 25}, {40, 41}}, duration), {Span(Uuid(), 5, 7), Span(Uuid(), 70, 80)});
    // With silence removal on, the comparison of the audio settings shows that the switch is kept
    // even though the trim is dropped.
    project.audio.silence.isEnabled = true;
    return OstralineDocument(std::move(project), {click(3), move(4, 10, 10)});
}

// Size and file differ from the old recording, so a value left over from it shows. Event positions
// are pixels of a 2560 x 1440 frame here.
Recording retake(double duration, std::vector<InputEvent> events = {}) {
    Recording r = recording(std::move(events), {2560, 1440}, duration, 30);
    r.mediaURL = Url::fromFilePath("/tmp/retake.mov");
    return r;
}

// Hand-edited beats are scaled by new / previous, then kept inside the new recording and at least
// the minimum length where it fits.
TEST(RetakeSwap, StretchesHandEditedBeats) {
    struct Case {
        std::string name;
        double previous, fresh;
        double start, end;
        double newStart, newEnd;
    };
    // In the first row 90 / 60 = 1.5 turns 10 to 14 into 15 to 21. A previous length of 0 gives no
    // ratio, so times keep their values and are only clamped: 25 is cut to 20 and the start pulled
    // back to 19.7, which leaves 0.3 s. The late start scales to about 9.92 and moves back to 9.7,
    // while the short beat scales to 5 to 5.1 and has room to grow at its end, to 5.3.
    const std::vector<Case> cases = {
        {"longer retake", 60, 90, 10, 14, 15, 21},
        {"shorter retake", 60, 30, 10, 14, 5, 7},
        {"old recording without length", 0, 20, 5, 8, 5, 8},
        {"old recording without length, clamped", 0, 20, 19.9, 25, 19.7, 20},
        {"late start becomes the last 0.3 s", 60, 10, 59.5, 60, 9.7, 10},
        {"end cut at the new end", 60, 30, 50, 70, 25, 30},
        {"short beat lengthened", 60, 30, 10, 10.2, 5, 5.3},
        {"retake shorter than the minimum", 60, 0.2, 30, 40, 0, 0.2},
        {"negative start raised to 0", 60, 60, -2, 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomBeat beat = handBeat(c.start, c.end);
        const auto result = RetakeSwap().apply(retake(c.fresh), document({beat}, c.previous));
        // ASSERT leaves the test when the count is wrong, because indexing an empty vector is
        // undefined; the remaining rows are then not run.
        ASSERT_EQ(result.document.project.camera.beats.size(), 1u);
        const ZoomBeat& moved = result.document.project.camera.beats[0];
        EXPECT_NEAR(moved.start, c.newStart, 1e-9);
        EXPECT_NEAR(moved.end, c.newEnd, 1e-9);
        ZoomBeat rest = moved; // every other field unchanged
        rest.start = beat.start;
        rest.end = beat.end;
        EXPECT_EQ(rest, beat);
        EXPECT_EQ(result.report.remappedBeats, 1);
        EXPECT_EQ(result.report.regeneratedBeats, 0);
    }
}

TEST(RetakeSwap, ReportTimeScaleAndReview) {
    struct Case {
        double previous, fresh;
        bool handEdited;
        double timeScale;
        bool needsReview;
    };
    // Review needs both a changed length and a hand-edited beat. From 60 s, a retake of 61 s is
    // tolerated but 62 s or 58 s is not, and 90 s asks for no review when the only beat is
    // generated. A previous length of 0 makes the scale fall back to 1, without a review.
    const std::vector<Case> cases = {
        {60, 90, true, 1.5, true},       {60, 61, true, 61.0 / 60, false}, {60, 62, true, 62.0 / 60, true},
        {60, 58, true, 58.0 / 60, true}, {60, 90, false, 1.5, false},      {0, 30, true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.previous) + " -> " + std::to_string(c.fresh));
        std::vector<ZoomBeat> beats{handBeat(1, 2, true)};
        if (c.handEdited) beats.push_back(handBeat(10, 14));
        const auto report = RetakeSwap().apply(retake(c.fresh), document(beats, c.previous)).report;
        EXPECT_EQ(report.previousDuration, c.previous);
        EXPECT_EQ(report.newDuration, c.fresh);
        EXPECT_DOUBLE_EQ(report.timeScale(), c.timeScale);
        EXPECT_EQ(report.needsReview(), c.needsReview);
    }
}

TEST(RetakeSwap, RegeneratesZoomsFromTheRetake) {
    // The hand-edited beat at 0.65 ties with a fresh one: the click at 1 s starts its beat 0.35 s
    // early, at 0.65 too. Old and new recording both last 60 s, so hand-edited times stay put.
    const std::vector<ZoomBeat> old{handBeat(1, 3, true), handBeat(30, 33), handBeat(0.65, 5),
                                    handBeat(50, 52, true)};
    // 1280, 720 is the middle of the retake's frame, hence the centre 0.5, 0.5 below. The clicks
    // are 9 s apart and make two beats.
    const auto events = std::vector{click(1, 1280, 720), click(10, 0, 0)};

    struct Case {
        std::string name;
        std::optional<Style> swapStyle;
        Style projectStyle;
        Style resultStyle;
        int generated;
        double scale;
    };
    // A style given to the swap wins over the project's and ends up in the track; nullopt leaves
    // the project's in force. The scale 0 in the last row is never compared, as no generated beat
    // is left.
    const std::vector<Case> cases = {
        {"project's style", std::nullopt, Style::subtle, Style::subtle, 2, 1.4},
        {"swap's own style", Style::cinematic, Style::subtle, Style::cinematic, 2, 2.6},
        {"off keeps only hand-edited beats", Style::off, Style::dynamic, Style::off, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            RetakeSwap(c.swapStyle).apply(retake(60, events), document(old, 60, c.projectStyle));
        const CameraTrack& camera = result.document.project.camera;
        EXPECT_EQ(camera.style, c.resultStyle);
        EXPECT_EQ(result.report.regeneratedBeats, c.generated);
        EXPECT_EQ(result.report.remappedBeats, 2);
        ASSERT_EQ(camera.beats.size(), static_cast<std::size_t>(c.generated + 2));
        // Sorted by start; a fresh beat comes before a hand-edited one with the same start.
        for (std::size_t i = 1; i < camera.beats.size(); ++i)
            EXPECT_LE(camera.beats[i - 1].start, camera.beats[i].start);
        int generated = 0;
        for (const auto& beat : camera.beats) {
            if (!beat.isGenerated) continue;
            ++generated;
            EXPECT_DOUBLE_EQ(beat.scale, c.scale);
        }
        EXPECT_EQ(generated, c.generated);
        // With style off the first beat is the hand-edited one at 0.65, so the tie can only be
        // checked when there are fresh beats.
        if (c.generated > 0) {
            EXPECT_TRUE(camera.beats[0].isGenerated);
            EXPECT_EQ(camera.beats[0].center, (Point{0.5, 0.5}));
            EXPECT_FALSE(camera.beats[1].isGenerated);
            EXPECT_DOUBLE_EQ(camera.beats[0].start, camera.beats[1].start);
        }
    }
}

TEST(RetakeSwap, ReplacesRecordingAndTelemetryAndKeepsTheEdit) {
    const OstralineDocument before = document({handBeat(10, 14)}, 60, Style::dynamic, captions(true));
    // Only the click makes a beat; the lone move is carried as telemetry. That gives the one
    // regenerated beat in the report.
    const auto events = std::vector{move(0.5, 5, 5), click(2, 100, 100)};
    const auto result = RetakeSwap().apply(retake(45, events), before);
    const Project& after = result.document.project;

    EXPECT_EQ(after.source.mediaURL, Url::fromFilePath("/tmp/retake.mov"));
    EXPECT_EQ(after.source.duration, 45);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(after.source.size, (Size{2560, 1440}));
    // The retake arrives with its events inside the recording. The swap hands them to the
    // document's telemetry and leaves the project's source without them.
    EXPECT_TRUE(after.source.inputEvents.empty());
    EXPECT_EQ(result.document.telemetry(), events);

    EXPECT_EQ(after.id, before.project.id);
    EXPECT_EQ(after.name, "Demo");
    EXPECT_EQ(after.canvas.encode(), before.project.canvas.encode());
    EXPECT_EQ(after.cursor.encode(), before.project.cursor.encode());
    EXPECT_EQ(after.audio, before.project.audio);
    // Manual cuts are the user's and stay in the old source seconds, beyond the new end included.
    EXPECT_EQ(after.manualCuts, before.project.manualCuts);
    // The old voice's silences would cut the new speech: they are gone, so only the cuts remain.
    EXPECT_FALSE(after.trim.has_value());
    // The cut at 70 to 80 s is still listed in manualCuts but lies past the 45 s end, so it
    // removes nothing.
    EXPECT_EQ(after.effectiveTrim().removals(), (std::vector<TimeRange>{{5, 7}}));

    ASSERT_TRUE(after.captions.has_value());
    EXPECT_TRUE(after.captions->cues.empty());
    EXPECT_EQ(after.captions->style, before.project.captions->style);
    // The track was built switched off, and emptying its cues must not switch it on.
    EXPECT_FALSE(after.captions->isEnabled);
    EXPECT_TRUE(result.report.captionsCleared);
    EXPECT_EQ(result.report, (RetakeSwap::Report{60, 45, 1, 1, true}));
}

TEST(RetakeSwap, CaptionsAndEmptyRetake) {
    const auto emptyCues = RetakeSwap().apply(retake(30), document({}, 60, Style::dynamic, captions(false)));
    // The flag tells whether cues were lost, so a track that had none leaves it false.
    EXPECT_FALSE(emptyCues.report.captionsCleared);
    ASSERT_TRUE(emptyCues.document.project.captions.has_value());
    EXPECT_TRUE(emptyCues.document.project.captions->cues.empty());

    // No captions stay none; a retake without events gives no beats and no telemetry.
    const auto none = RetakeSwap().apply(retake(30), document({handBeat(1, 2, true)}));
    EXPECT_FALSE(none.report.captionsCleared);
    EXPECT_FALSE(none.document.project.captions.has_value());
    EXPECT_TRUE(none.document.project.camera.beats.empty());
    // The old document had a click and a move of its own; an empty retake has to replace them as
    // well.
    EXPECT_TRUE(none.document.telemetry().empty());
    EXPECT_EQ(none.report, (RetakeSwap::Report{60, 30, 0, 0, false}));
}

// 0.0 and -0.0 compare equal but differ in their bits, so a hash over the raw bytes would tell
// equal reports apart and break lookups in unordered containers.
TEST(RetakeSwap, ReportHashFollowsEquality) {
    const RetakeSwap::Report a{60, 0.0, 2, 1, true};
    const RetakeSwap::Report b{60, -0.0, 2, 1, true};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<RetakeSwap::Report>{}(a), std::hash<RetakeSwap::Report>{}(b));
    EXPECT_NE(a, (RetakeSwap::Report{60, 0, 2, 1, false}));
}

} // namespace
} // namespace ostraline
