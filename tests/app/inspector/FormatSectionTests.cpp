// The Format section: the rows of each framing, the shape and framing pickers, and the anchor, whose
// sliders write only their own coordinate.

#include "app/inspector/InspectorFixture.hpp"
#include "inspector/FormatSection.hpp"
#include "inspector/SegmentedPicker.hpp"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace ostraline::test {
namespace {

// Tests the Format section by opening a document with a given framing and anchor, operating a
// picker, slider or button, and reading the canvas back from the session. After an edit the tests
// refresh the section with the stored project before they look at its widgets again. The note
// texts here are compared as part of the whole list of visible labels, so their wording, their
// presence and the order of the rows all count.
const QString fitNote = "Keeps the whole screen visible, with space around it.";
const QString fillNote = "Crops the sides to fill the shape. Zooms pan the crop.";
const QString anchorNote = "Where the frame sits when the camera is idle. Zooms take over.";
const QString shapeNote = "The preview is composed at this shape. Exports below match it.";

// The section is built from the session, and members are initialised in the order they are
// declared, so the session has to stay first.
struct FormatFixture : testing::Test {
    InspectorSession session;
    FormatSection section{session};

    // Can be called again within a test: it replaces the document and refreshes the section, so
    // widgets and stored project agree afterwards.
    void open(ContentMode mode, Point anchor = {0.5, 0.5}) {
        OstralineDocument document = inspectorDocument();
        document.project.canvas.contentMode = mode;
        document.project.canvas.contentAnchor = anchor;
        session.setDocument(document);
        section.refresh(session.document()->project);
    }
    // Reads the session's present document, so open must have run first.
    const Canvas& canvas() const { return session.document()->project.canvas; }
};

TEST_F(FormatFixture, FitShowsFourRowsAndFillBringsInTheAnchorRows) {
    // Fit does not show the anchor, but an off-centre one is stored so that the switch to fill can
    // prove it was kept.
    open(ContentMode::fit, {0.25, 0.8});
    EXPECT_EQ(visibleLabelTexts(section), (QStringList{"Shape", "Framing", fitNote, shapeNote}));
    EXPECT_EQ(section.framingPicker()->currentIndex(), 1);

    QTest::mouseClick(section.framingPicker()->segment(0), Qt::LeftButton);
    EXPECT_EQ(canvas().contentMode, ContentMode::fill);
    // The anchor fit kept is the one fill shows.
    EXPECT_EQ(canvas().contentAnchor, (Point{0.25, 0.8}));
    // The list grows from four labels to eight: the framing note changes and the anchor's rows
    // come in between it and the shape note.
    section.refresh(session.document()->project);
    EXPECT_EQ(visibleLabelTexts(section), (QStringList{"Shape", "Framing", fillNote, "Across", "Down",
                                                       "25% across, 80% down", anchorNote, shapeNote}));
    EXPECT_DOUBLE_EQ(section.acrossSlider()->value(), 0.25);
    EXPECT_DOUBLE_EQ(section.downSlider()->value(), 0.8);
    EXPECT_TRUE(isShownIn(*section.centreButton(), section));
}

TEST_F(FormatFixture, ShapePickerListsTheShapesAndWritesTheChosenOne) {
    open(ContentMode::fit);
    QComboBox& shape = *section.shapePicker();
    ASSERT_EQ(shape.count(), 5);
    const QStringList labels{"Widescreen 16:9", "Reels / TikTok 9:16", "Square 1:1", "Classic 4:3",
                             "App Store 9:16"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shape.itemText(i), labels[i]);
    EXPECT_EQ(shape.currentIndex(), 0);

    // Entries 1 and 4 are both labelled 9:16 yet must store different ratios. The vertical case
    // comes last, which is why the refreshed picker is expected at index 1.
    const struct {
        int index;
        AspectRatio ratio;
    } cases[] = {{2, AspectRatio::square}, {4, AspectRatio::appStore}, {1, AspectRatio::vertical}};
    for (const auto& c : cases) {
        emit shape.activated(c.index);
        EXPECT_EQ(canvas().ratio, c.ratio) << c.index;
    }
    section.refresh(session.document()->project);
    EXPECT_EQ(shape.currentIndex(), 1);
}

// Shares are rounded to the nearest percent, not cut off: 0.666 reads as 67%.
TEST(FormatSection, AnchorReadoutIsWholePercentagesWithAPoint) {
    const struct {
        Point anchor;
        const char* text;
    } cases[] = {
        {{0.25, 0.8}, "25% across, 80% down"},
        {{0.5, 0.5}, "50% across, 50% down"},
        {{0, 1}, "0% across, 100% down"},
        {{0.333, 0.666}, "33% across, 67% down"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSection::anchorReadout(c.anchor), c.text);
}

TEST_F(FormatFixture, EachAnchorSliderWritesItsCoordinateAndKeepsTheShownOther) {
    open(ContentMode::fill, {0.25, 0.8});
    ASSERT_TRUE(showWindow(section));

    // The drag may not land on exactly 0.9, so the stored value is compared with the last one the
    // slider reported.
    const std::vector<double> across = dragSlider(*section.acrossSlider(), 0.9);
    ASSERT_FALSE(across.empty());
    EXPECT_DOUBLE_EQ(canvas().contentAnchor.x, across.back());
    EXPECT_DOUBLE_EQ(canvas().contentAnchor.y, 0.8);

    // Carries the new x into the section, so dragging the other slider has to preserve it and not
    // the 0.25 from the start.
    section.refresh(session.document()->project);
    const std::vector<double> down = dragSlider(*section.downSlider(), 0.1);
    ASSERT_FALSE(down.empty());
    EXPECT_DOUBLE_EQ(canvas().contentAnchor.x, across.back());
    EXPECT_DOUBLE_EQ(canvas().contentAnchor.y, down.back());
}

TEST_F(FormatFixture, CentreStaysEnabledAndSetsTheMiddle) {
    open(ContentMode::fill, {0.5, 0.5});
    EXPECT_TRUE(section.centreButton()->isEnabled());
    // The anchor is moved off the middle, since a click on an already centred frame would prove
    // nothing.
    open(ContentMode::fill, {0.1, 0.9});
    QTest::mouseClick(section.centreButton(), Qt::LeftButton);
    EXPECT_EQ(canvas().contentAnchor, (Point{0.5, 0.5}));
}

} // namespace
} // namespace ostraline::test
