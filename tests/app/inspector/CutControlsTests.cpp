// The cut controls: the status line and "Remove" from the two marks, the marks taken from the
// playhead, and the stored cuts listed by start and restored one at a time or all at once.

#include "app/inspector/InspectorTestSupport.hpp"
#include "inspector/CutControls.hpp"
#include "inspector/DestructiveButton.hpp"
#include "inspector/InspectorStyle.hpp"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace ostraline::test {
namespace {

// Tests the cut controls at two levels: the static status and canRemove functions on pairs of
// marks, then a live CutControls over an InspectorSession. The session holds the state. Marks
// reach it through its setters or through button clicks, and the results are read from the
// widget's labels and buttons and from the document's manualCuts. The controls are presented
// before anything is clicked. The string below is the status text expected for as long as no in
// mark is set.
const QString hint =
    "Drag the playhead on the rail under the video, press Set In, move it further along, press "
    "Set Out, then Remove.";

TEST(CutControls, StatusAndRemoveFollowTheMarks) {
    struct Case {
        std::optional<double> in;
        std::optional<double> out;
        CutControls::Status status;
        bool canRemove;
    };
    // Without an in mark the hint stays, even when an out mark exists. With both marks the order
    // is free: in 12.5 and out 10.0 read as 10.00s – 12.50s. The short rows bracket the least
    // length Remove accepts: 0.04 s is refused and 0.06 s allowed, and two equal marks still count
    // as a selection, of length zero.
    for (const Case& c : {
             Case{std::nullopt, std::nullopt, {hint, false, false}, false},
             Case{std::nullopt, 4.0, {hint, false, false}, false},
             Case{3.0, std::nullopt, {"In at 3.00s — now move the playhead and Set Out.", true, true}, false},
             Case{12.5, 10.0, {"Selected 10.00s – 12.50s (2.50s)", true, true}, true},
             Case{1.0, 1.04, {"Selected 1.00s – 1.04s (0.04s)", false, true}, false},
             Case{1.0, 1.06, {"Selected 1.00s – 1.06s (0.06s)", true, true}, true},
             Case{2.0, 2.0, {"Selected 2.00s – 2.00s (0.00s)", false, true}, false},
         }) {
        EXPECT_EQ(CutControls::status(c.in, c.out), c.status) << c.status.text.toStdString();
        EXPECT_EQ(CutControls::canRemove(c.in, c.out), c.canRemove) << c.status.text.toStdString();
    }
}

// One widget goes through a whole run of states: no marks, out alone, both marks reversed, a
// stretch too short, removal, then in alone and cleared. Each step starts from what the one before
// left behind, so the order of the blocks matters.
TEST(CutControls, MarksAtThePlayheadThenRemovesOrClears) {
    InspectorSession session;
    session.open(documentWithClicks({}, 30));
    CutControls cuts(session);
    present(cuts, {400, 300});
    auto* remove = button<DestructiveButton>(&cuts, "Remove");
    auto* clear = button<QPushButton>(&cuts, "Clear");
    // Both pointers are dereferenced from here on, so a missing button has to end the test at this
    // point.
    ASSERT_TRUE(remove && clear);
    EXPECT_EQ(button(&cuts, "Set In")->toolTip(),
              "Mark the start of the stretch to remove, at the playhead (I)");
    EXPECT_EQ(button(&cuts, "Set Out")->toolTip(), "Mark the end, at the playhead (O)");
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(shown(clear, &cuts));
    EXPECT_TRUE(showsText(&cuts, hint));

    // The out mark is compared with playback's own time, so the check does not depend on where the
    // playhead starts.
    click(button(&cuts, "Set Out"));
    EXPECT_EQ(session.selectionEnd(), session.playback()->currentTime());
    EXPECT_TRUE(shown(clear, &cuts)) << "an out mark alone can be cleared";
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(showsText(&cuts, hint));

    // These marks go straight into the session, so the widget has to follow changes that did not
    // come from its own buttons.
    session.setSelectionStart(12.5);
    session.setSelectionEnd(10.0);
    EXPECT_TRUE(remove->isEnabled());
    // The label is found once by its present text and the pointer is kept. The checks after the
    // next change therefore need the same label to be updated in place, not replaced.
    auto* status = [&]() -> QLabel* {
        for (QLabel* label : cuts.findChildren<QLabel*>())
            if (label->text() == "Selected 10.00s – 12.50s (2.50s)") return label;
        return nullptr;
    }();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), inspectorStyle::warningText());
    // With the in mark still at 12.5 this leaves 0.02 s, too short to remove: the range is still
    // spelled out, but in the secondary colour and with Remove off.
    session.setSelectionEnd(12.52);
    EXPECT_EQ(status->text(), "Selected 12.50s – 12.52s (0.02s)");
    EXPECT_EQ(status->palette().color(QPalette::WindowText), inspectorStyle::secondaryText(cuts));
    EXPECT_FALSE(remove->isEnabled());

    // The marks are reversed again here, so the stored cut shows that start and end are put in
    // order: 10.0 to 12.5. Removing also uses up both marks.
    session.setSelectionEnd(10.0);
    click(remove);
    ASSERT_EQ(session.document()->project.manualCuts.size(), 1u);
    EXPECT_DOUBLE_EQ(session.document()->project.manualCuts[0].start, 10.0);
    EXPECT_DOUBLE_EQ(session.document()->project.manualCuts[0].end, 12.5);
    EXPECT_FALSE(session.selectionStart() || session.selectionEnd());

    session.setSelectionStart(3.0);
    click(clear);
    EXPECT_FALSE(session.selectionStart());
    EXPECT_FALSE(shown(clear, &cuts));
}

TEST(CutControls, ListsTheCutsByStartAndRestoresThemOneByOneOrAll) {
    InspectorSession session;
    OstralineDocument document = documentWithClicks({}, 30);
    // Made in this order; listed by start.
    document.project.manualCuts = {Span(Uuid(), 4, 5), Span(Uuid(), 1, 2), Span(Uuid(), 10, 12)};
    session.open(document);
    CutControls cuts(session);
    present(cuts, {400, 400});
    // Rows are recognised by the en dash between two times. The status line can contain the same
    // dash, hence the exclusion of "Selected". Texts come in the order findChildren returns them.
    const auto listed = [&] {
        QStringList texts;
        for (QLabel* label : cuts.findChildren<QLabel*>())
            if (label->isVisibleTo(&cuts) && label->text().contains("s – ") &&
                !label->text().startsWith("Selected"))
                texts << label->text();
        return texts;
    };
    EXPECT_EQ(listed(), (QStringList{"1.00s – 2.00s", "4.00s – 5.00s", "10.00s – 12.00s"}));
    auto* restoreAll = button(&cuts, "Restore All");
    EXPECT_TRUE(shown(restoreAll, &cuts));

    // The second row's restore button: the cut from 4 to 5 s.
    std::vector<QToolButton*> restores;
    for (QToolButton* each : cuts.findChildren<QToolButton*>())
        if (each->isVisibleTo(&cuts) && each->toolTip() == "Restore this stretch") restores.push_back(each);
    ASSERT_EQ(restores.size(), 3u);
    // Each button's position is relative to its own parent, so it is mapped into the controls'
    // coordinates before comparing. After sorting, index 1 is the second row on screen.
    std::sort(restores.begin(), restores.end(), [&](QToolButton* a, QToolButton* b) {
        return a->mapTo(&cuts, QPoint()).y() < b->mapTo(&cuts, QPoint()).y();
    });
    click(restores[1]);
    QTest::qWait(10); // the old rows go once the click has been handled
    EXPECT_EQ(listed(), (QStringList{"1.00s – 2.00s", "10.00s – 12.00s"}));
    // The stored order was 4, 1, 10; taking out the cut that starts at 4 leaves 1, then 10.
    ASSERT_EQ(session.document()->project.manualCuts.size(), 2u);
    EXPECT_DOUBLE_EQ(session.document()->project.manualCuts[0].start, 1) << "the others keep their order";
    EXPECT_DOUBLE_EQ(session.document()->project.manualCuts[1].start, 10);
    EXPECT_EQ(session.reloads(), 1) << "playback reloads with the cut back";

    // This mark is there to show that Restore All leaves it alone. Its status text uses an em
    // dash, so listed() passes over it.
    session.setSelectionStart(2.0);
    click(restoreAll);
    EXPECT_TRUE(session.document()->project.manualCuts.empty());
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(shown(restoreAll, &cuts)) << "the list goes with its last cut";
    EXPECT_EQ(session.selectionStart(), 2.0) << "restoring does not touch the marks";
    // Two cuts came back with one click, yet the count rises only from 1 to 2: Restore All reloads
    // once, not once per cut.
    EXPECT_EQ(session.reloads(), 2);
}

TEST(CutControls, WithoutADocumentStillSetsTheMarks) {
    InspectorSession session;
    CutControls cuts(session);
    present(cuts, {400, 300});
    EXPECT_FALSE(shown(button(&cuts, "Restore All"), &cuts));
    click(button(&cuts, "Set In"));
    // This asks whether a mark exists, not whether it is non-zero, so a mark at 0.0 passes, which
    // is the time shown when no document is open.
    EXPECT_TRUE(session.selectionStart());
    EXPECT_TRUE(showsText(&cuts, "In at 0.00s — now move the playhead and Set Out."));
}

} // namespace
} // namespace ostraline::test
