// The Selected zoom section: when it is on the page, its timing text, that showing it writes
// nothing, and sliders that change one field of the beat and mark it as edited.

#include "app/inspector/InspectorFixture.hpp"
#include "inspector/SelectedZoomSection.hpp"

#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace ostraline::test {
namespace {

// Stores two beats in a session's document and drives the section on that session without a page
// around it. The tests refresh the section by hand through show(), apart from the delete test,
// which connects it to the session's signals. Slider drags and the delete button write into the
// session, and stored() reads the result back by index, throwing when no such beat is left. The
// session is declared before the section that refers to it, so it is built first and destroyed
// last.
struct SelectedZoomFixture : testing::Test {
    InspectorSession session;
    SelectedZoomSection section{session};
    ZoomBeat first = beatAt(2, 4);
    ZoomBeat second = beatAt(12.5, 14);

    void SetUp() override {
        // Above 1.5, where the ease-out slider ends, so that a test can tell the shown value from
        // the stored one. It has to be set before the beats are copied into the document.
        second.rampOut = 1.8;
        OstralineDocument document = inspectorDocument();
        document.project.camera.beats = {first, second};
        session.setDocument(document);
    }
    const ZoomBeat& stored(std::size_t i) const { return session.document()->project.camera.beats.at(i); }
    void show() { section.refresh(session.document()->project); }
};

TEST_F(SelectedZoomFixture, IsOnThePageOnlyForASelectedBeatOfTheProject) {
    const struct {
        const char* what;
        std::optional<Uuid> selected;
        bool shown;
    } cases[] = {
        {"nothing selected", std::nullopt, false},
        {"a beat of the project", second.id, true},
        {"an identifier no beat carries", Uuid(), false},
        {"the first beat", first.id, true},
    };
    // The cases share one section and alternate between hidden and shown, so both leaving and
    // coming back are covered.
    for (const auto& c : cases) {
        session.setSelectedBeat(c.selected);
        show();
        EXPECT_EQ(!section.isHidden(), c.shown) << c.what;
        EXPECT_EQ(section.beat().has_value(), c.shown) << c.what;
        if (c.shown) {
            EXPECT_EQ(section.beat()->id, *c.selected) << c.what;
        }
    }
}

TEST_F(SelectedZoomFixture, TimingIsTheStoredTimesWithTwoDecimals) {
    session.setSelectedBeat(second.id);
    show();
    EXPECT_EQ(section.timingText()->text(), "12.50s \u2013 14.00s");
    // 0.305 has no exact binary form and the nearest double lies just below it, so two decimals
    // give 0.30 and not 0.31.
    ZoomBeat odd = beatAt(0, 0.305);
    EXPECT_EQ(SelectedZoomSection::timing(odd), "0.00s \u2013 0.30s");
    // Rounding carries into the whole seconds, 61.999 becoming 62.00, and long times stay in
    // seconds instead of turning into minutes or hours.
    odd.start = 61.999;
    odd.end = 3600;
    EXPECT_EQ(SelectedZoomSection::timing(odd), "62.00s \u2013 3600.00s");
    // Whatever the user's language, the decimal mark is a point.
    const QLocale before;
    // German writes a decimal comma, so formatting by the default locale would give "62,00s" here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SelectedZoomSection::timing(odd), "62.00s \u2013 3600.00s");
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    QLocale::setDefault(before);
}

TEST_F(SelectedZoomFixture, ShowingTheSectionWritesNothing) {
    // Created after SetUp() has stored the document, so that change is not counted.
    QSignalSpy changes(&session, &EditorSession::documentChanged);
    session.setSelectedBeat(second.id);
    show();
    EXPECT_EQ(changes.count(), 0);
    // Filling the sliders must not count as a user's edit; a value written back would clear this
    // flag.
    EXPECT_TRUE(stored(1).isGenerated);
    // Out of the slider's range, shown at its end, kept as stored.
    EXPECT_DOUBLE_EQ(section.easeOutSlider()->value(), 1.5);
    EXPECT_DOUBLE_EQ(stored(1).rampOut, 1.8);
}

TEST_F(SelectedZoomFixture, ASliderChangesItsOneFieldAndMarksTheBeatEdited) {
    session.setSelectedBeat(second.id);
    show();
    ASSERT_TRUE(showWindow(section));
    struct Drag {
        const char* what;
        ContinuousSlider* slider;
        double ZoomBeat::*field;
        double to;
    };
    for (const Drag& drag : {Drag{"ease in", section.easeInSlider(), &ZoomBeat::rampIn, 0.3},
                             Drag{"depth", section.depthSlider(), &ZoomBeat::scale, 1.0},
                             Drag{"ease out", section.easeOutSlider(), &ZoomBeat::rampOut, 0.2}}) {
        // A copy of the beat as it stands before this drag, so the results of earlier drags are
        // part of what is expected.
        ZoomBeat expected = stored(1);
        const std::vector<double> reported = dragSlider(*drag.slider, drag.to);
        ASSERT_FALSE(reported.empty()) << drag.what;
        // A drag may report several values on its way; the last one is what the beat has to hold.
        expected.*drag.field = reported.back();
        expected.isGenerated = false;
        const ZoomBeat& beat = stored(1);
        EXPECT_EQ(beat.start, expected.start) << drag.what;
        EXPECT_EQ(beat.end, expected.end) << drag.what;
        EXPECT_EQ(beat.center, expected.center) << drag.what;
        EXPECT_EQ(beat.scale, expected.scale) << drag.what;
        EXPECT_EQ(beat.rampIn, expected.rampIn) << drag.what;
        EXPECT_EQ(beat.rampOut, expected.rampOut) << drag.what;
        EXPECT_EQ(beat.easing, expected.easing) << drag.what;
        EXPECT_FALSE(beat.isGenerated) << drag.what;
        // The other beat is untouched.
        EXPECT_TRUE(stored(0).isGenerated) << drag.what;
        // Brings the section up to date with the stored beat before the next slider is dragged.
        show();
    }
    // Ease out started at 1.8, beyond the slider; once dragged, it lies within the slider's range.
    EXPECT_LE(stored(1).rampOut, 1.5);
    // Depth was dragged to 1.0, the slider's far end, which stands for a scale of 3.
    EXPECT_DOUBLE_EQ(stored(1).scale, 3.0);

    // Edited by hand, it outlives the director: the generated beat goes, this one stays as set.
    session.regenerateZoom();
    ASSERT_EQ(session.document()->project.camera.beats.size(), 1u);
    // With the first beat gone, the edited one has moved from index 1 to index 0.
    EXPECT_EQ(stored(0).id, second.id);
    EXPECT_DOUBLE_EQ(stored(0).scale, 3.0);
}

TEST_F(SelectedZoomFixture, DeleteZoomRemovesTheBeatAndTheSectionLeaves) {
    session.setSelectedBeat(first.id);
    show();
    // Deleting changes both the document and the selection, so the section is refreshed on either
    // signal. Passing the section as context ends the connections when it is destroyed, which
    // happens before the session goes.
    QObject::connect(&session, &EditorSession::documentChanged, &section, [this] { show(); });
    QObject::connect(&session, &EditorSession::selectedBeatChanged, &section, [this] { show(); });
    QTest::mouseClick(section.deleteButton(), Qt::LeftButton);
    ASSERT_EQ(session.document()->project.camera.beats.size(), 1u);
    EXPECT_EQ(stored(0).id, second.id);
    EXPECT_FALSE(session.selectedBeat());
    EXPECT_TRUE(section.isHidden());
}

} // namespace
} // namespace ostraline::test
