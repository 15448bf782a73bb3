// The Cursor and Background sections: cursor sliders that write each value and rebuild the pointer
// path, the 21 swatches with their stored backgrounds and drawn tiles, and the custom colour.

#include "app/inspector/InspectorFixture.hpp"
#include "editor/Color.hpp"
#include "inspector/BackgroundSection.hpp"
#include "inspector/CursorSection.hpp"

#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>

namespace ostraline::test {
namespace {

std::vector<InputEvent> pointerMoves() {
    std::vector<InputEvent> events;
    for (int i = 0; i < 20; ++i)
        events.push_back({i * 0.1, InputEvent::Kind::move, {10.0 * i, 5.0 * i}});
    return events;
}

// Records what the document holds at each of two signals and compares both lists with the values
// the slider reported. Equal lists mean that no value was skipped, written twice or rebuilt out of
// turn.
TEST(CursorSection, ADragWritesEveryValueInRangeAndRebuildsThePointerPathForEach) {
    InspectorSession session;
    OstralineDocument document = inspectorDocument();
    // Gives the pointer path something to be built from; the sampler is required to exist at every
    // rebuild below.
    document.setTelemetry(pointerMoves());
    session.setDocument(document);
    CursorSection section(session);
    section.refresh(session.document()->project);
    ASSERT_TRUE(showWindow(section));

    struct Drag {
        const char* what;
        ContinuousSlider* slider;
        double CursorStyle::*field;
        double minimum, maximum;
    };
    for (const Drag& drag : {Drag{"size", section.sizeSlider(), &CursorStyle::scale, 0.5, 2.5},
                             Drag{"smoothing", section.smoothingSlider(), &CursorStyle::smoothing, 0, 1}}) {
        // From the far left to beyond the far right.
        dragSlider(*drag.slider, 0.0, 1);
        std::vector<double> written;
        std::vector<double> samplerStyle;
        // Connected after the slider was moved to the far left, so that first move is not
        // recorded.
        const auto onDocument = QObject::connect(&session, &EditorSession::documentChanged, [&] {
            written.push_back(session.document()->project.cursor.*drag.field);
        });
        // Reads the document at the moment of the rebuild. If the rebuild came before the write,
        // this list would lag one value behind the reported one. A failed ASSERT leaves just the
        // lambda, and the missing entry then shows in the comparison.
        const auto onSampler = QObject::connect(&session, &EditorSession::cursorSamplerChanged, [&] {
            ASSERT_TRUE(session.cursorSampler());
            samplerStyle.push_back(session.document()->project.cursor.*drag.field);
        });
        // The target lies at 1.2 times the width, beyond the right end, so the final value has to
        // be held at the maximum, for instance 2.5 for the size.
        const std::vector<double> reported = dragSlider(*drag.slider, 1.2, 20);
        // The lambdas write into vectors that live for one round of the loop, so both are
        // disconnected before the next slider is moved.
        QObject::disconnect(onDocument);
        QObject::disconnect(onSampler);

        // Without this, a drag that reported nothing would pass the comparisons below with empty
        // lists.
        ASSERT_GE(reported.size(), 10u) << drag.what;
        EXPECT_EQ(written, reported) << drag.what;
        // One rebuild per value, each after its write.
        EXPECT_EQ(samplerStyle, reported) << drag.what;
        EXPECT_DOUBLE_EQ(reported.back(), drag.maximum) << drag.what;
        for (double value : reported) {
            EXPECT_GE(value, drag.minimum) << drag.what;
            EXPECT_LE(value, drag.maximum) << drag.what;
        }
        // Hands the section the project as it now stands, so the smoothing drag starts from one
        // that holds the size just written.
        section.refresh(session.document()->project);
    }
}

// The rebuild does not depend on there being a document: each value the slider reports still asks
// for one, and having nothing to build from does not count as an error.
TEST(CursorSection, WithoutADocumentASliderStillRebuildsAndWritesNothing) {
    InspectorSession session;
    CursorSection section(session);
    section.refresh(inspectorDocument().project);
    ASSERT_TRUE(showWindow(section));
    QSignalSpy rebuilt(&session, &EditorSession::cursorSamplerChanged);
    const std::vector<double> reported = dragSlider(*section.sizeSlider(), 0.8, 5);
    EXPECT_EQ(rebuilt.count(), static_cast<int>(reported.size()));
    EXPECT_FALSE(session.document());
    EXPECT_FALSE(session.lastError());
}

// Pins the names, the order and the stored form. Backgrounds are compared through encode(), so
// what counts is what a project would hold.
TEST(BackgroundSection, TheSwatchesAreTheTwentyOneBackgroundsInGridOrder) {
    using B = Background;
    // The position in this list matters, as entries are compared index by index. For a gradient
    // the numbers are its first colour, its second and its angle in degrees.
    const std::vector<std::pair<QString, B>> expected = {
        {"Transparent", B::transparent()},
        {"Black", B::solid("#000000")},
        {"Charcoal", B::solid("#101014")},
        {"Slate", B::solid("#2C3038")},
        {"Bone", B::solid("#EFEAE3")},
        {"Paper", B::solid("#F7F7F5")},
        {"Ink", B::solid("#161B33")},
        {"Violet", B::linearGradient("#1B1B2F", "#4A00E0", 45)},
        {"Indigo", B::linearGradient("#2B32B2", "#1488CC", 45)},
        {"Sunset", B::linearGradient("#FF512F", "#DD2476", 90)},
        {"Ember", B::linearGradient("#F12711", "#F5AF19", 60)},
        {"Mint", B::linearGradient("#0F2027", "#2C5364", 135)},
        {"Forest", B::linearGradient("#134E5E", "#71B280", 120)},
        {"Rose", B::linearGradient("#642B73", "#C6426E", 45)},
        {"Ocean", B::linearGradient("#000046", "#1CB5E0", 100)},
        {"Peach", B::linearGradient("#ED4264", "#FFEDBC", 70)},
        {"Steel", B::linearGradient("#3C3B3F", "#605C3C", 45)},
        {"Aqua", B::linearGradient("#13547A", "#80D0C7", 110)},
        {"Plum", B::linearGradient("#41295A", "#2F0743", 90)},
        {"Sand", B::linearGradient("#B79891", "#94716B", 60)},
        {"Sky", B::linearGradient("#2980B9", "#6DD5FA", 90)},
    };
    const auto& swatches = BackgroundSection::swatches();
    // Has to stop the test on failure, because the loop uses an index into one list to read the
    // other.
    ASSERT_EQ(swatches.size(), expected.size());
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        EXPECT_EQ(swatches[i].name, expected[i].first) << i;
        EXPECT_EQ(swatches[i].background.encode(), expected[i].second.encode()) << i;
    }
}

TEST(BackgroundSection, SwatchColourIsTheBackgroundsOneColour) {
    using B = Background;
    // A gradient or a mesh gives its first colour, and a mesh without colours falls back to
    // #101014. Images and the blurred source have no colour of their own and give grey.
    // Transparent keeps an alpha of 0, and text that is no colour ends as opaque black.
    const struct {
        B background;
        QColor colour;
    } cases[] = {
        {B::solid("#2C3038"), QColor(0x2C, 0x30, 0x38)},
        {B::linearGradient("#FF512F", "#DD2476", 90), QColor(0xFF, 0x51, 0x2F)},
        {B::meshGradient({"#123456", "#FFFFFF"}), QColor(0x12, 0x34, 0x56)},
        {B::meshGradient({}), QColor(0x10, 0x10, 0x14)},
        {B::image(Url::fromFilePath("/tmp/a.png")), QColor(Qt::gray)},
        {B::blurredSource(20), QColor(Qt::gray)},
        {B::transparent(), QColor(0, 0, 0, 0)},
        {B::solid("not a colour"), QColor(0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackgroundSection::swatchColor(c.background).rgba(), c.colour.rgba())
            << c.background.encode().dump();
}

// Reads pixels from the drawn tiles, so it covers the painting and not just the colours behind it.
TEST(BackgroundSection, TilesDrawTheirRealColoursAndGradients) {
    InspectorSession session;
    BackgroundSection section(session);
    ASSERT_TRUE(showWindow(section));
    // Points are given in the tile's own coordinates, but a grab has the pixels of the screen, so
    // they are scaled: at a ratio of 2, (15, 15) is read at (30, 30). The size check matters
    // because the points are chosen for a tile of 30 by 30.
    const auto pixel = [&section](const QString& name, QPoint at) {
        QAbstractButton* tile = section.tile(name);
        EXPECT_EQ(tile->size(), QSize(30, 30)) << name.toStdString();
        return tile->grab().toImage().pixelColor(at * tile->devicePixelRatioF());
    };
    EXPECT_EQ(pixel("Black", {15, 15}), QColor(0, 0, 0));
    EXPECT_EQ(pixel("Bone", {15, 15}), QColor(0xEF, 0xEA, 0xE3));
    // Sunset runs from its first colour at the top to its second at the bottom (90°).
    const QColor top = pixel("Sunset", {15, 2});
    const QColor bottom = pixel("Sunset", {15, 27});
    // Row 2 of 30 lies about 8% of the way down, so red has gone from 255 towards 221 by about 3,
    // and blue from 47 towards 118 by about 6, which gives 53. Row 27 lies at about 92%, hence 224
    // and 112. The tolerances leave room for rounding.
    EXPECT_NEAR(top.red(), 255, 4);
    EXPECT_NEAR(top.blue(), 53, 6);
    EXPECT_NEAR(bottom.red(), 224, 6);
    EXPECT_NEAR(bottom.blue(), 112, 8);
    // The chequer: a dark square at the top-left, white beside it.
    EXPECT_NE(pixel("Transparent", {8, 8}), pixel("Transparent", {8 + 6, 8}));
}

// Clicks one gradient, the transparent tile and one plain colour, each replacing the one before.
TEST(BackgroundSection, ATileStoresItsBackgroundAsItIs) {
    InspectorSession session;
    session.setDocument(inspectorDocument());
    BackgroundSection section(session);
    section.refresh(session.document()->project);
    for (const QString name : {"Sunset", "Transparent", "Paper"}) {
        QTest::mouseClick(section.tile(name), Qt::LeftButton);
        // The result is dereferenced at once, so each name in the loop has to be one of the
        // swatches.
        const auto& swatch =
            *std::find_if(BackgroundSection::swatches().begin(), BackgroundSection::swatches().end(),
                          [&](const auto& s) { return s.name == name; });
        EXPECT_EQ(session.document()->project.canvas.background.encode(), swatch.background.encode());
    }
}

// The control keeps a colour of its own, separate from the background in the document: a stored
// gradient does not change it, and a pick changes both.
TEST(BackgroundSection, CustomColourStartsPurpleAndStoresSixDigitsOfEachPick) {
    InspectorSession session;
    OstralineDocument document = inspectorDocument();
    document.project.canvas.background = Background::linearGradient("#FF512F", "#DD2476", 90);
    session.setDocument(document);
    BackgroundSection section(session);
    section.refresh(session.document()->project);
    EXPECT_EQ(section.customBackground(), QColor("purple"));

    // The pick has an alpha of 0x40. The document gets the six digits without it, while the
    // control keeps the colour exactly as picked.
    section.pickCustomColour(QColor(0x12, 0xAB, 0x56, 0x40));
    EXPECT_EQ(session.document()->project.canvas.background.encode(), Background::solid("#12AB56").encode());
    EXPECT_EQ(section.customBackground(), QColor(0x12, 0xAB, 0x56, 0x40));

    // Without a document only the control's own colour follows.
    InspectorSession empty;
    BackgroundSection alone(empty);
    alone.pickCustomColour(QColor(1, 2, 3));
    QTest::mouseClick(alone.tile("Black"), Qt::LeftButton);
    EXPECT_FALSE(empty.document());
    EXPECT_EQ(alone.customBackground(), QColor(1, 2, 3));
}

// The document follows the dialog while it is still open, so cancelling has to undo writes that
// were already made.
TEST(BackgroundSection, TheColourDialogWritesAsItChangesAndCancelPutsBackThePreviousBackground) {
    InspectorSession session;
    OstralineDocument document = inspectorDocument();
    document.project.canvas.background = Background::solid("#2C3038");
    session.setDocument(document);
    BackgroundSection section(session);
    ASSERT_TRUE(showWindow(section));
    // Reads the document anew at each call, so every check sees the latest write.
    const auto background = [&session] { return session.document()->project.canvas.background.encode(); };

    QTest::mouseClick(section.customColourButton(), Qt::LeftButton);
    QColorDialog* dialog = section.colourDialog();
    ASSERT_NE(dialog, nullptr);
    // Stored colours have six digits, so there would be nowhere to keep an alpha value chosen
    // here.
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog->currentColor(), QColor("purple"));
    // Setting the colour from code emits currentColorChanged just as a pick in the dialog does.
    // The document must change now, before the dialog is accepted.
    dialog->setCurrentColor(QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(background(), Background::solid("#336699").encode());
    dialog->setCurrentColor(QColor(0x44, 0x55, 0x66));
    EXPECT_EQ(background(), Background::solid("#445566").encode());
    dialog->reject();
    // Back to the background from before the dialog was opened, not to #336699, the pick before
    // the last.
    EXPECT_EQ(background(), Background::solid("#2C3038").encode());
    // The control's own colour goes back as well, so the next opening does not start from a
    // cancelled pick.
    EXPECT_EQ(section.customBackground(), QColor("purple"));

    QTest::mouseClick(section.customColourButton(), Qt::LeftButton);
    ASSERT_NE(section.colourDialog(), nullptr);
    // Each opening makes a new dialog, so nothing of the cancelled one can carry over.
    EXPECT_NE(section.colourDialog(), dialog);
    section.colourDialog()->setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
    section.colourDialog()->accept();
    // Accepting keeps what was already written, and the control takes over the colour.
    EXPECT_EQ(background(), Background::solid("#AABBCC").encode());
    EXPECT_EQ(section.customBackground(), QColor(0xAA, 0xBB, 0xCC));
}

} // namespace
} // namespace ostraline::test
