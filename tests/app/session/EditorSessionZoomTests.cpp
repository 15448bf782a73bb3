// Zoom beat operations through the session: beats added at an output time, removed with the
// selection, and regenerated for a style keeping the hand-edited ones.

#include "app/support/AppTestSupport.hpp"
#include "session/EditorSession.hpp"
#include "trajectory/ZoomDirector.hpp"

#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

// Drives an EditorSession with documents built in memory and compares the beats, the selection and
// the documentChanged count after a call. TestSession makes setDocument public, so a test can hand
// over a document directly instead of opening a package. The usual path is documentOf,
// setDocument, one operation, then reading the result back through session.document(). Where
// signals are counted, the spy is connected after setDocument, so the count covers just the
// operation under test.
class TestSession : public EditorSession {
public:
    TestSession()
        : EditorSession(Options{{"null"}, {}}) {}
    using EditorSession::setDocument;
};

// A document over a movie that is never read: these operations touch only the project.
OstralineDocument documentOf(double duration, std::vector<InputEvent> telemetry = {},
                             std::vector<Span> cuts = {}) {
    auto document = documentFor("/nowhere/take.mov", duration, std::move(telemetry));
    // Beats and cuts that documentFor may have put in are dropped, so a test counts beats from
    // zero and the only cuts are the ones it passed.
    document.project.camera.beats.clear();
    document.project.manualCuts = std::move(cuts);
    return document;
}

// The closing false is isGenerated, which is what makes a beat survive regeneration. Each call
// draws a new Uuid, so two beats with the same times still differ.
ZoomBeat handEdited(double start, double end) {
    return ZoomBeat(Uuid(), start, end, {0.3, 0.3}, 2.0, 0.2, 0.2, Easing::linear, false);
}

TEST(EditorSessionZoom, AnAddedBeatStartsWhereTheOutputTimeShowsAndRunsTwoAndAHalfSeconds) {
    // The field at is an output time, with cuts taken out; start and end are source times, which
    // is how a beat is stored.
    struct Case {
        const char* name;
        double duration;
        std::vector<Span> cuts;
        double at;
        double start;
        double end;
    };
    // The output time is first limited to the movie, then mapped to source time. The beat ends 2.5
    // s later or at the end of the recording, but lasts at least 1 s: 58 gives 58 to 60, while
    // 59.8 would leave 0.2 s and so runs to 60.8. With 5 to 15 cut, output 10 is source 20, and
    // output 5 stays at 5 instead of jumping to 15.
    const Case cases[] = {
        {"in the middle", 60, {}, 10, 10, 12.5},
        {"at the start", 60, {}, 0, 0, 2.5},
        {"before the start", 60, {}, -3, 0, 2.5},
        {"1 s before the end: ends at the end", 60, {}, 59, 59, 60},
        {"2 s before the end: ends at the end", 60, {}, 58, 58, 60},
        {"nearer the end: 1 s, past the end", 60, {}, 59.8, 59.8, 60.8},
        {"past the end: at the end", 60, {}, 70, 60, 61},
        {"across a cut", 60, {Span(Uuid(), 5, 15)}, 10, 20, 22.5},
        {"on the cut point: before the cut", 60, {Span(Uuid(), 5, 15)}, 5, 5, 7.5},
        {"near the end after a cut", 60, {Span(Uuid(), 5, 15)}, 49.5, 59.5, 60.5},
        {"a recording shorter than a second", 0.5, {}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession session;
        session.setDocument(documentOf(c.duration, {}, c.cuts));
        QSignalSpy documentChanges(&session, &EditorSession::documentChanged);
        session.addBeat(c.at);
        EXPECT_EQ(documentChanges.count(), 1);
        const auto& beats = session.document()->project.camera.beats;
        ASSERT_EQ(beats.size(), 1u);
        const ZoomBeat& beat = beats[0];
        EXPECT_NEAR(beat.start, c.start, 1e-9);
        EXPECT_NEAR(beat.end, c.end, 1e-9);
        // There is no telemetry here and rebuildCursor was not called, so the beat has no pointer
        // to aim at and takes the middle of the picture.
        EXPECT_EQ(beat.center, (Point{0.5, 0.5}));
        EXPECT_EQ(beat.scale, 1.6);
        EXPECT_EQ(beat.rampIn, 0.35);
        EXPECT_EQ(beat.rampOut, 0.35);
        EXPECT_EQ(beat.easing, Easing::easeInOut);
        EXPECT_FALSE(beat.isGenerated);
        // Adding a beat also selects it, replacing the empty selection of a new session.
        EXPECT_EQ(session.selectedBeat(), beat.id);
    }
}

TEST(EditorSessionZoom, AnAddedBeatAimsAtThePointerShownAtThatOutputTimeAndGoesLast) {
    // 64×36 recording: the pointer rests at a quarter, rests at three quarters from source 16 s
    // (output 6 s, after the cut 5–15) to 25 s (output 15 s), then back.
    const std::vector<InputEvent> telemetry = {
        {0.0, InputEvent::Kind::move, {16, 9}},
        {4.9, InputEvent::Kind::move, {16, 9}},
        {16.0, InputEvent::Kind::move, {48, 27}},
        {24.9, InputEvent::Kind::move, {48, 27}},
        {25.0, InputEvent::Kind::move, {16, 9}},
    };
    TestSession session;
    auto document = documentOf(60, telemetry, {Span(Uuid(), 5, 15)});
    // It starts at 30, later than the beat about to be added at 20, so appending and sorting by
    // start would give different orders.
    const ZoomBeat earlier = handEdited(30, 32);
    document.project.camera.beats = {earlier};
    session.setDocument(std::move(document));
    // The beat's centre comes from the cursor sampler, so the sampler has to exist before addBeat
    // is called.
    session.rebuildCursor();
    ASSERT_TRUE(session.cursorSampler());

    // Output 10 lies 5 s past the cut point, which is source 20. There the pointer rests at (48,
    // 27) of 64×36, or 0.75 both ways. Looking it up at source 10 would land inside the cut,
    // between the events at 4.9 and 16.
    session.addBeat(10);
    const auto& beats = session.document()->project.camera.beats;
    ASSERT_EQ(beats.size(), 2u);
    // The new beat goes to the back even though it starts first; addBeat does not sort, unlike
    // regeneration.
    EXPECT_EQ(beats[0], earlier);
    EXPECT_NEAR(beats[1].start, 20, 1e-9);
    EXPECT_NEAR(beats[1].center.x, 0.75, 0.01);
    EXPECT_NEAR(beats[1].center.y, 0.75, 0.01);
    EXPECT_EQ(session.selectedBeat(), beats[1].id);

    // Nothing without a document.
    TestSession empty;
    QSignalSpy documentChanges(&empty, &EditorSession::documentChanged);
    empty.addBeat(1);
    empty.setZoomStyle(CameraTrack::Style::cinematic);
    empty.regenerateZoom();
    EXPECT_EQ(documentChanges.count(), 0);
    EXPECT_FALSE(empty.selectedBeat());
}

TEST(EditorSessionZoom, DeletingRemovesTheBeatAndClearsOnlyItsOwnSelection) {
    const ZoomBeat a = handEdited(1, 3);
    const ZoomBeat b = handEdited(4, 6);
    const ZoomBeat c = handEdited(7, 9);
    // A new Uuid that matches none of the three beats, for deleting and selecting something that
    // is not there.
    const Uuid nobody;
    struct Case {
        const char* name;
        bool withDocument;
        std::optional<Uuid> selected;
        Uuid deleted;
        std::vector<Uuid> left;
        std::optional<Uuid> selectedAfter;
    };
    // The selection is cleared whenever the deleted id equals the selected one, even if no beat
    // has that id or there is no document. Deleting a different id leaves it alone.
    const Case cases[] = {
        {"the selected beat", true, b.id, b.id, {a.id, c.id}, std::nullopt},
        {"another beat", true, a.id, b.id, {a.id, c.id}, a.id},
        {"an id no beat has", true, a.id, nobody, {a.id, b.id, c.id, b.id}, a.id},
        {"a selected id no beat has", true, nobody, nobody, {a.id, b.id, c.id, b.id}, std::nullopt},
        {"no document, the selected id", false, b.id, b.id, {}, std::nullopt},
        {"no document, another id", false, a.id, b.id, {}, a.id},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestSession session;
        if (k.withDocument) {
            auto document = documentOf(10);
            // Twice the same id: both go.
            document.project.camera.beats = {a, b, c, b};
            session.setDocument(std::move(document));
        }
        // The session takes the id without looking for a matching beat, so cases can select an
        // unknown id or select with no document at all.
        session.setSelectedBeat(k.selected);
        session.deleteBeat(k.deleted);
        EXPECT_EQ(session.selectedBeat(), k.selectedAfter);
        // Without a document there is no beat list to read, so the selection is all that can be
        // checked.
        if (!k.withDocument) continue;
        std::vector<Uuid> left;
        for (const auto& beat : session.document()->project.camera.beats)
            left.push_back(beat.id);
        EXPECT_EQ(left, k.left);
    }
}

// Clicks in three clusters far apart: each becomes one generated beat.
std::vector<InputEvent> clustersAt(std::initializer_list<double> times) {
    // A time of 2 gives a move at 2, a press at 2.01 and a release at 2.1, all at one point. Pass
    // the times in ascending order, or the events come out unordered.
    std::vector<InputEvent> events;
    for (double t : times) {
        events.push_back({t, InputEvent::Kind::move, {40, 20}});
        events.push_back({t + 0.01, InputEvent::Kind::down, {40, 20}});
        events.push_back({t + 0.1, InputEvent::Kind::up, {40, 20}});
    }
    return events;
}

TEST(EditorSessionZoom, RestylingReplacesTheGeneratedBeatsAndKeepsTheHandEditedOnes) {
    const auto telemetry = clustersAt({2, 8, 14, 20, 26});
    const ZoomBeat kept1 = handEdited(3, 5);
    const ZoomBeat kept2 = handEdited(15, 17);

    // A separate copy of the source with the events put back, used to work out the expected beats
    // apart from the session.
    auto directorInput = documentOf(30).project.source;
    directorInput.inputEvents = telemetry;

    struct Case {
        const char* name;
        CameraTrack::Style from;
        std::optional<CameraTrack::Style> to; // none: regenerateZoom()
        CameraTrack::Style style;
    };
    // Cases with a target go through setZoomStyle; the others call regenerateZoom, which must
    // leave the style as it is.
    const Case cases[] = {
        {"to off", CameraTrack::Style::dynamic, CameraTrack::Style::off, CameraTrack::Style::off},
        {"to cinematic", CameraTrack::Style::subtle, CameraTrack::Style::cinematic,
         CameraTrack::Style::cinematic},
        {"regenerated", CameraTrack::Style::subtle, std::nullopt, CameraTrack::Style::subtle},
        {"regenerated while off", CameraTrack::Style::off, std::nullopt, CameraTrack::Style::off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSession session;
        auto document = documentOf(30, telemetry);
        // The stored project holds no events of its own; the director must read the telemetry.
        document.project.source.inputEvents.clear();
        // The old beats are made with the dynamic style in every case, even when the document says
        // off, so there are five generated beats that have to go.
        auto generated = ZoomDirector::standard(CameraTrack::Style::dynamic).beats(directorInput);
        ASSERT_EQ(generated.size(), 5u);
        // The beats are stored out of order, with kept2 (15 s) ahead of kept1 (3 s), so a sorted
        // result can only come from the operation.
        document.project.camera = CameraTrack(
            {generated[0], kept2, generated[1], kept1, generated[2], generated[3], generated[4]}, c.from);
        session.setDocument(std::move(document));
        // The selection names a generated beat that goes: it stays as it was.
        session.setSelectedBeat(generated[1].id);
        QSignalSpy documentChanges(&session, &EditorSession::documentChanged);

        if (c.to)
            session.setZoomStyle(*c.to);
        else
            session.regenerateZoom();

        // Style and beats both change, yet listeners hear of it once.
        EXPECT_EQ(documentChanges.count(), 1);
        EXPECT_EQ(session.selectedBeat(), generated[1].id);
        const CameraTrack& camera = session.document()->project.camera;
        EXPECT_EQ(camera.style, c.style);
        // The fresh beats for the style, joined with the hand-edited ones, ordered by start.
        std::vector<ZoomBeat> fresh = ZoomDirector::standard(c.style).beats(directorInput);
        ASSERT_EQ(fresh.size(), c.style == CameraTrack::Style::off ? 0u : 5u);
        std::vector<std::pair<double, bool>> expected;
        for (const auto& beat : fresh)
            expected.push_back({beat.start, true});
        expected.push_back({kept1.start, false});
        expected.push_back({kept2.start, false});
        // The sort is stable, so on equal starts a generated beat would stay ahead of a
        // hand-edited one.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<std::pair<double, bool>> got;
        for (const auto& beat : camera.beats)
            got.push_back({beat.start, beat.isGenerated});
        EXPECT_EQ(got, expected);
        // The pairs above compare just start and origin; this compares the whole beat, so a kept
        // beat whose centre or scale was altered would be noticed.
        EXPECT_EQ(std::count(camera.beats.begin(), camera.beats.end(), kept1), 1);
        EXPECT_EQ(std::count(camera.beats.begin(), camera.beats.end(), kept2), 1);
        for (const auto& beat : camera.beats)
            if (beat.isGenerated) {
                EXPECT_LE(beat.scale, maximumScale(c.style));
            }
    }
}

} // namespace
} // namespace ostraline::test
