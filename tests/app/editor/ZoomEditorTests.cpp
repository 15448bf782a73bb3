// The zoom list against a real session: typed entries go through the same limits as the stored beat
// (and text that is no finite number changes nothing), every write marks the beat edited, rows follow
// the document and the selection by id, and the seek button lands the playhead on the beat after cuts.

#include "EditorTestSupport.hpp"
#include "editor/EditorColours.hpp"
#include "editor/NumberField.hpp"
#include "editor/ZoomEditor.hpp"
#include "editor/ZoomRow.hpp"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <limits>

namespace ostraline::test {
namespace {

// Exercises the zoom list from its pure functions up to its widgets: ZoomRow::written limits one
// value, NumberField turns text into a number or nothing, and ZoomListTest drives a shown
// ZoomEditor over a session. In the widget tests a click or a typed entry goes through the page
// into the session's document, and the page's rows are then read back to see that they follow.
// generatedBeat supplies beats with the generated flag set, so that a switch to edited can be
// seen. The widget tests open a document before they touch page_, which is null until then.
ZoomBeat generatedBeat(double start, double end, double scale = 1.9) {
    return ZoomBeat(Uuid(), start, end, {0.4, 0.6}, scale, 0.4, 0.5, Easing::easeInOut, true);
}

// Gives the stored value behind a field, so that a test can format it and compare it with the text
// shown. The switch has no default; the 0 after it serves only a value outside the fields named.
double fieldOf(const ZoomBeat& beat, ZoomRow::Field field) {
    switch (field) {
    case ZoomRow::Field::start:
        return beat.start;
    case ZoomRow::Field::end:
        return beat.end;
    case ZoomRow::Field::depth:
        return beat.scale;
    case ZoomRow::Field::easeIn:
        return beat.rampIn;
    case ZoomRow::Field::easeOut:
        return beat.rampOut;
    }
    return 0;
}

TEST(ZoomRow, WritesKeepTheBeatsLimits) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    using Field = ZoomRow::Field;
    const ZoomBeat beat = generatedBeat(10, 12);
    struct Case {
        Field field;
        double entered;
        double start, end, scale, rampIn, rampOut;
    };
    // Each case changes one field of a beat from 10 to 12 s. A start stays at least 0.3 s before
    // the end, so 11.9 becomes 12 - 0.3 = 11.7, and an end of 10.1 becomes 10 + 0.3 = 10.3. Times
    // stay within 0 and the 60 s passed in, depth within 1.05 and 3.0, and easeIn within 0.05 and
    // 2.0. The values not entered must come through unchanged.
    const Case cases[] = {
        {Field::start, 11.9, 11.7, 12, 1.9, 0.4, 0.5}, {Field::start, -2, 0, 12, 1.9, 0.4, 0.5},
        {Field::start, 4, 4, 12, 1.9, 0.4, 0.5},       {Field::end, 10.1, 10, 10.3, 1.9, 0.4, 0.5},
        {Field::end, 999, 10, 60, 1.9, 0.4, 0.5},      {Field::end, 30, 10, 30, 1.9, 0.4, 0.5},
        {Field::depth, 5, 10, 12, 3.0, 0.4, 0.5},      {Field::depth, 1, 10, 12, 1.05, 0.4, 0.5},
        {Field::depth, 2.25, 10, 12, 2.25, 0.4, 0.5},  {Field::easeIn, 0, 10, 12, 1.9, 0.05, 0.5},
        {Field::easeIn, 3, 10, 12, 1.9, 2.0, 0.5},     {Field::easeOut, 0.75, 10, 12, 1.9, 0.4, 0.75},
        {Field::easeOut, -1, 10, 12, 1.9, 0.4, 0.05},
    };
    for (const Case& c : cases) {
        const ZoomBeat written = ZoomRow::written(beat, c.field, c.entered, 60);
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.field) << " " << c.entered);
        EXPECT_DOUBLE_EQ(written.start, c.start);
        EXPECT_DOUBLE_EQ(written.end, c.end);
        EXPECT_DOUBLE_EQ(written.scale, c.scale);
        EXPECT_DOUBLE_EQ(written.rampIn, c.rampIn);
        EXPECT_DOUBLE_EQ(written.rampOut, c.rampOut);
        // Identity, centre and easing are no part of an entry, so they must pass through. The page
        // finds its rows by id, and a new id would lose the row.
        EXPECT_EQ(written.id, beat.id);
        EXPECT_EQ(written.center, beat.center);
        EXPECT_EQ(written.easing, beat.easing);
    }
    // Ordered comparisons with NaN are false, so limits made of comparisons do not catch it. What
    // stops it is NumberField::read, which gives no value for such text.
    EXPECT_TRUE(std::isnan(ZoomRow::written(beat, Field::depth, nan, 60).scale))
        << "the limits alone let NaN through; the fields must never hand one in";
}

TEST(NumberField, ReadsFiniteNumbersOfTheLocaleOnly) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        const char* text;
        const QLocale* locale;
        // Empty means the text was refused, which keeps it apart from a typed 0.
        std::optional<double> value;
    };
    // Blanks around a number and exponents are accepted, so " 5 " is 5 and "1e1" is 10. The whole
    // text must parse, which rules out "12abc", and the result must be finite: "1e999" is well
    // formed but too large for a double.
    const Case cases[] = {
        {"11.9", &english, 11.9},
        {" 5 ", &english, 5},
        {"-2", &english, -2},
        {"1e1", &english, 10},
        {"11,5", &german, 11.5},
        {"abc", &english, std::nullopt},
        {"", &english, std::nullopt},
        {"nan", &english, std::nullopt},
        {"NaN", &english, std::nullopt},
        {"inf", &english, std::nullopt},
        {"-inf", &english, std::nullopt},
        {"1e999", &english, std::nullopt},
        {"12abc", &english, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberField::read(QString::fromLatin1(c.text), *c.locale), c.value) << c.text;
    // The same value is written with two decimals and the separator of the locale given, so each
    // text can be read back under its own locale.
    EXPECT_EQ(NumberField::format(10, english), QStringLiteral("10.00"));
    EXPECT_EQ(NumberField::format(10, german), QStringLiteral("10,00"));
}

// The movie is made once for the suite, since the tests only read it; session, page and counter
// are plain members and so are new for each test. A test calls open() first, then works through
// page_ and session_.
class ZoomListTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The directory is held by pointer so that it
    // can be created here and destroyed in TearDownTestSuite, instead of living until the
    // program's static objects go.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_TRUE(makeFlatMovie(*dir_ / "movie.mov", "gray", 30));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // A document of a 60 s recording (the movie itself plays 30 s) with the given beats.
    void open(std::vector<ZoomBeat> beats, std::vector<Span> cuts = {}) {
        // The document's 60 s, not the movie's 30 s, is the upper limit the tests expect for an
        // end, as when 999 is stored as 60.
        OstralineDocument document = documentFor(*dir_ / "movie.mov", 60);
        document.project.camera.beats = std::move(beats);
        document.project.manualCuts = std::move(cuts);
        // Beats and cuts are in place before the session takes the document, and the page is built
        // only once the session has settled, so its first rows already come from the complete
        // document.
        session_.adoptDocument(std::move(document));
        ASSERT_TRUE(session_.settle());
        // The callback only counts, so the page stays usable after its back button has been
        // clicked.
        page_ = std::make_unique<ZoomEditor>(session_, [this] { ++backs_; });
        page_->resize(330, 700);
        page_->show();
        // Shown, not activated: these cases need no keyboard focus (the X11 suites do).
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    }

    // Reads the session's current document on each call. Tests call it again after an edit and do
    // not hold an element across one.
    const std::vector<ZoomBeat>& storedBeats() const { return session_.document()->project.camera.beats; }

    // Types into a field of the selected row and commits with Return.
    void enter(ZoomRow& row, ZoomRow::Field field, const QString& text) {
        NumberField* entry = row.field(field);
        // A row has no fields while it is closed, so its beat must be selected first. This
        // assertion leaves only the helper, not the test that called it.
        ASSERT_NE(entry, nullptr);
        entry->setFocus();
        // The typed keys replace the selected text; without this they would be inserted into the
        // old entry, such as 10.00.
        entry->selectAll();
        QTest::keyClicks(entry, text);
        QTest::keyClick(entry, Qt::Key_Return);
    }

    static TempDir* dir_;
    TestSession session_;
    // Declared after the session it is built on, so it is destroyed before it.
    std::unique_ptr<ZoomEditor> page_;
    int backs_ = 0;
};

TempDir* ZoomListTest::dir_ = nullptr;

// Runs the limits of ZoomRow::written through real widgets: from text typed into a field to the
// session's document, and back to the field's text and the row's dot.
TEST_F(ZoomListTest, TypedEntriesAreStoredWithinTheirLimitsAndMarkTheBeatEdited) {
    open({generatedBeat(10, 12)});
    const Uuid id = storedBeats()[0].id;
    ZoomRow* row = page_->row(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->dotColour(), editorColours::accent(row->palette()));
    EXPECT_EQ(row->field(ZoomRow::Field::start), nullptr) << "a row opens only when its beat is selected";
    // The selection is set on the session, not on the row; the row has to open in answer before
    // this call returns.
    session_.setSelectedBeat(id);
    ASSERT_NE(row->field(ZoomRow::Field::start), nullptr);
    EXPECT_EQ(row->field(ZoomRow::Field::start)->text(), QStringLiteral("10.00"));

    // There is no column for rampOut because no case gives easeOut a number; it must stay at 0.5
    // throughout.
    struct Case {
        ZoomRow::Field field;
        const char* text;
        double start, end, scale, rampIn;
    };
    using Field = ZoomRow::Field;
    // In order, each from the beat the one before left.
    const Case cases[] = {
        {Field::start, "11.9", 11.7, 12, 1.9, 0.4},
        {Field::start, "-2", 0, 12, 1.9, 0.4},
        {Field::start, "10", 10, 12, 1.9, 0.4},
        {Field::end, "10.1", 10, 10.3, 1.9, 0.4},
        {Field::end, "999", 10, 60, 1.9, 0.4},
        {Field::depth, "5", 10, 60, 3.0, 0.4},
        {Field::depth, "1", 10, 60, 1.05, 0.4},
        {Field::easeIn, "0", 10, 60, 1.05, 0.05},
        {Field::easeIn, "3", 10, 60, 1.05, 2.0},
        // No finite number: nothing changes.
        {Field::start, "abc", 10, 60, 1.05, 2.0},
        {Field::start, "nan", 10, 60, 1.05, 2.0},
        {Field::end, "nan", 10, 60, 1.05, 2.0},
        {Field::depth, "nan", 10, 60, 1.05, 2.0},
        {Field::easeIn, "inf", 10, 60, 1.05, 2.0},
        {Field::easeOut, "NAN", 10, 60, 1.05, 2.0},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A copy, so it still holds the beats from before the entry when they are compared below.
        const std::optional<OstralineDocument> before = session_.document();
        // A new spy for each case starts at zero. An entry with a number must cause exactly one
        // change even when it is limited, as with 999 stored as 60, and refused text must cause
        // none.
        QSignalSpy changes(&session_, &EditorSession::documentChanged);
        enter(*row, c.field, QString::fromLatin1(c.text));
        const ZoomBeat& stored = storedBeats()[0];
        EXPECT_DOUBLE_EQ(stored.start, c.start);
        EXPECT_DOUBLE_EQ(stored.end, c.end);
        EXPECT_DOUBLE_EQ(stored.scale, c.scale);
        EXPECT_DOUBLE_EQ(stored.rampIn, c.rampIn);
        EXPECT_DOUBLE_EQ(stored.rampOut, 0.5);
        // The reader itself decides which outcome to expect. It gets the default locale, which the
        // page uses too because no other is set here.
        const bool number = NumberField::read(QString::fromLatin1(c.text), QLocale()).has_value();
        if (number) {
            EXPECT_EQ(changes.count(), 1);
        } else {
            EXPECT_EQ(changes.count(), 0);
            EXPECT_EQ(storedBeats(), before->project.camera.beats);
        }
        // The field shows what was stored, not what was typed.
        EXPECT_EQ(row->field(c.field)->text(), NumberField::format(fieldOf(stored, c.field), QLocale()));
        // Only the first write can show the dot going from accent to orange; after it the beat
        // already counts as edited.
        if (first) {
            EXPECT_FALSE(stored.isGenerated) << "a write marks the beat edited by hand";
            EXPECT_EQ(row->dotColour(), editorColours::orange());
            first = false;
        }
    }
    EXPECT_EQ(storedBeats()[0].center, (Point{0.4, 0.6}));
    EXPECT_EQ(storedBeats()[0].easing, Easing::easeInOut);
    // The pointer was taken before the first entry and used in each one since, so a page that
    // rebuilt its rows on a change would leave it stale.
    EXPECT_EQ(page_->row(id), row) << "the row is kept across writes";
}

TEST_F(ZoomListTest, TheSteppersMoveByTheirStepWithinTheRange) {
    ZoomBeat beat = generatedBeat(10, 12, 1.9);
    // 2.0 is the top of the ramp range, so the step-up button of easeOut has nowhere to go.
    beat.rampOut = 2.0;
    open({beat});
    session_.setSelectedBeat(beat.id);
    ZoomRow* row = page_->row(beat.id);
    ASSERT_NE(row->stepUpButton(ZoomRow::Field::depth), nullptr);
    // One step of depth is 0.05: up from 1.9 to 1.95, then two down to 1.85. The comparisons allow
    // for rounding, since 0.05 has no exact binary form.
    QTest::mouseClick(row->stepUpButton(ZoomRow::Field::depth), Qt::LeftButton);
    EXPECT_NEAR(storedBeats()[0].scale, 1.95, 1e-9);
    EXPECT_FALSE(storedBeats()[0].isGenerated);
    QTest::mouseClick(row->stepDownButton(ZoomRow::Field::depth), Qt::LeftButton);
    QTest::mouseClick(row->stepDownButton(ZoomRow::Field::depth), Qt::LeftButton);
    EXPECT_NEAR(storedBeats()[0].scale, 1.85, 1e-9);
    EXPECT_EQ(row->field(ZoomRow::Field::depth)->text(), QStringLiteral("1.85"));
    // At the top of its range the stepper offers no step up.
    EXPECT_FALSE(row->stepUpButton(ZoomRow::Field::easeOut)->isEnabled());
    EXPECT_TRUE(row->stepDownButton(ZoomRow::Field::easeOut)->isEnabled());
}

TEST_F(ZoomListTest, TheCountTheEmptyStateAndTheFooter) {
    open({});
    EXPECT_EQ(page_->countLabel()->text(), QStringLiteral("0 zooms"));
    // isVisible is true only when the parent widgets are shown as well, so these checks depend on
    // open() having shown the page.
    EXPECT_TRUE(page_->emptyState()->isVisible());
    EXPECT_FALSE(page_->list()->isVisible());
    EXPECT_EQ(page_->addZoomButton()->text(), QStringLiteral("Add Zoom"));
    EXPECT_EQ(page_->emptyRegenerateButton()->text(), QStringLiteral("Regenerate"));
    EXPECT_TRUE(page_->footerLabel()->isVisible());
    EXPECT_EQ(page_->footerLabel()->text(),
              QStringLiteral("Orange means you edited it, and it survives Regenerate."));
    EXPECT_EQ(page_->addHereButton()->toolTip(), QStringLiteral("Add a zoom at the playhead"));
    EXPECT_EQ(page_->regenerateButton()->toolTip(),
              QStringLiteral("Re-run the director. Zooms you have edited are kept."));

    // The beat is added through the session, past the page's own buttons, so the count, the empty
    // state and the list can only change by following the document.
    const ZoomBeat beat = generatedBeat(3, 5);
    session_.editProject([&](Project& project) { project.camera.beats.push_back(beat); });
    EXPECT_EQ(page_->countLabel()->text(), QStringLiteral("1 zooms"));
    EXPECT_FALSE(page_->emptyState()->isVisible());
    EXPECT_TRUE(page_->list()->isVisible());
    ASSERT_EQ(page_->rows().size(), 1u);
    EXPECT_EQ(page_->rows()[0]->timesLabel()->text(), QStringLiteral("3.00 – 5.00"));
    EXPECT_EQ(page_->rows()[0]->depthLabel()->text(), QStringLiteral("1.9×"));

    QTest::mouseClick(page_->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs_, 1);
}

TEST_F(ZoomListTest, AClickSelectsWithoutMovingThePlayheadAndTheSeekButtonLandsOnTheBeatAfterCuts) {
    const ZoomBeat early = generatedBeat(2, 4);
    // Passed to open() ahead of the early beat, so the order of the rows has to come from the
    // start times and not from the order of the arguments.
    const ZoomBeat late = generatedBeat(20, 22);
    // Five seconds cut before the late beat: its start shows at 15 s of output time.
    open({late, early}, {Span(Uuid(), 5, 10)});
    ASSERT_EQ(page_->rows().size(), 2u);
    EXPECT_EQ(page_->rows()[0]->beat().id, early.id) << "rows go by start";
    ZoomRow* lateRow = page_->rows()[1];
    EXPECT_EQ(lateRow->timesLabel()->text(), QStringLiteral("20.00 – 22.00"))
        << "the list shows source times";

    PlaybackEngine& playback = *session_.playback();
    // One second is neither beat's start, so a click that moved the playhead would show. The seek
    // may finish after the call, hence the wait.
    playback.seek(1);
    ASSERT_TRUE(waitUntil([&] { return std::abs(playback.currentTime() - 1) < 1e-6; }));
    QTest::mouseClick(lateRow, Qt::LeftButton, {}, QPoint(lateRow->width() / 2, 4));
    EXPECT_EQ(session_.selectedBeat(), late.id);
    EXPECT_TRUE(lateRow->isSelected());
    EXPECT_NE(lateRow->field(ZoomRow::Field::start), nullptr);
    // Gives an unwanted seek time to take effect; without the pause the next check could pass
    // before the playhead had moved.
    spin(100ms);
    EXPECT_DOUBLE_EQ(playback.currentTime(), 1);

    QTest::mouseClick(page_->rows()[0]->seekButton(), Qt::LeftButton);
    EXPECT_EQ(session_.selectedBeat(), early.id);
    EXPECT_FALSE(lateRow->isSelected()) << "another selection closes the row";
    EXPECT_EQ(lateRow->field(ZoomRow::Field::start), nullptr);
    // The early beat lies before the cut, so its source time and its output time are both 2 s.
    ASSERT_TRUE(waitUntil([&] { return std::abs(playback.currentTime() - 2) < 1e-6; }));

    QTest::mouseClick(lateRow->seekButton(), Qt::LeftButton);
    EXPECT_EQ(session_.selectedBeat(), late.id);
    // The row says 20.00, but the five seconds cut before it make the output time 20 - 5 = 15.
    ASSERT_TRUE(waitUntil([&] { return std::abs(playback.currentTime() - 15) < 1e-6; }))
        << playback.currentTime();
}

TEST_F(ZoomListTest, RowsFollowTheStartOrderTheDocumentAndTheSelection) {
    // Ends at 12 so that a start of 6 is well below its limit of 12 - 0.3 = 11.7 and is stored as
    // typed. Going from 2 to 6 takes it past the neighbour at 5.
    const ZoomBeat first = generatedBeat(2, 12);
    const ZoomBeat second = generatedBeat(5, 7);
    open({first, second});
    session_.setSelectedBeat(first.id);
    ZoomRow* moved = page_->row(first.id);
    // A typed start past the neighbour moves the row below it; the row itself stays the same widget.
    enter(*moved, ZoomRow::Field::start, QStringLiteral("6"));
    ASSERT_EQ(page_->rows().size(), 2u);
    EXPECT_EQ(page_->rows()[0]->beat().id, second.id);
    EXPECT_EQ(page_->rows()[1], moved);
    spin(50ms); // the layout is laid out again from the event loop
    EXPECT_LT(page_->rows()[0]->y(), page_->rows()[1]->y()) << "the layout follows the order";

    // The row's trash button deletes its beat, from its own click.
    QPointer<ZoomRow> gone = page_->row(second.id);
    QTest::mouseClick(gone->deleteButton(), Qt::LeftButton);
    // The row leaves the list at once, though its widget may have to outlive the click that its
    // own button is still handling.
    EXPECT_EQ(page_->rows().size(), 1u);
    EXPECT_EQ(page_->countLabel()->text(), QStringLiteral("1 zooms"));
    // A deferred deletion is only queued, so it is delivered here by hand; the QPointer then turns
    // null by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());

    // The row left is that of the first beat, selected at the start of the test, so this click
    // covers both the last row and a selected one.
    QTest::mouseClick(page_->rows()[0]->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(page_->rows().empty());
    EXPECT_TRUE(page_->emptyState()->isVisible());
    EXPECT_EQ(session_.selectedBeat(), std::nullopt) << "deleting the selected beat clears the selection";
}

TEST_F(ZoomListTest, AddingAtThePlayheadSelectsTheNewBeatAndOpensItsRow) {
    open({});
    PlaybackEngine& playback = *session_.playback();
    playback.seek(4);
    // The new beat takes its start from the playhead, so the click must wait until the seek has
    // arrived. With no cuts, 4 s of output is also 4 s of source.
    ASSERT_TRUE(waitUntil([&] { return std::abs(playback.currentTime() - 4) < 1e-6; }));
    QTest::mouseClick(page_->addZoomButton(), Qt::LeftButton);
    ASSERT_EQ(page_->rows().size(), 1u);
    EXPECT_EQ(session_.selectedBeat(), page_->rows()[0]->beat().id);
    EXPECT_DOUBLE_EQ(page_->rows()[0]->beat().start, 4);
    EXPECT_TRUE(page_->rows()[0]->isSelected());

    // A later position puts the second beat behind the first in start order, so it becomes row 1,
    // and the selection has to leave row 0.
    playback.seek(12);
    ASSERT_TRUE(waitUntil([&] { return std::abs(playback.currentTime() - 12) < 1e-6; }));
    QTest::mouseClick(page_->addHereButton(), Qt::LeftButton);
    ASSERT_EQ(page_->rows().size(), 2u);
    EXPECT_TRUE(page_->rows()[1]->isSelected());
    EXPECT_FALSE(page_->rows()[0]->isSelected());
}

TEST_F(ZoomListTest, TheFieldsReadAndShowTheUsersLocale) {
    const ZoomBeat beat = generatedBeat(10, 12);
    open({beat});
    // Set on the page and not on the field, since Qt passes a widget's locale down to its
    // children, and done before the row opens.
    page_->setLocale(QLocale(QLocale::German, QLocale::Germany));
    session_.setSelectedBeat(beat.id);
    ZoomRow* row = page_->row(beat.id);
    EXPECT_EQ(row->field(ZoomRow::Field::start)->text(), QStringLiteral("10,00"));
    // With a German decimal comma "10,5" is 10.5, and it comes back with two decimals as "10,50".
    enter(*row, ZoomRow::Field::start, QStringLiteral("10,5"));
    EXPECT_DOUBLE_EQ(storedBeats()[0].start, 10.5);
    EXPECT_EQ(row->field(ZoomRow::Field::start)->text(), QStringLiteral("10,50"));
    // The first line keeps its decimal point whatever the locale.
    EXPECT_EQ(row->timesLabel()->text(), QStringLiteral("10.50 – 12.00"));
}

TEST_F(ZoomListTest, ALongTrackBuildsItsRowsAsTheyAreScrolledTo) {
    std::vector<ZoomBeat> beats;
    for (int i = 0; i < 150; ++i)
        beats.push_back(generatedBeat(i * 0.35, i * 0.35 + 0.3));
    // Beats of 0.3 s start every 0.35 s, so they do not overlap, are already in start order, and
    // the last one, from 52.15 to 52.45 s, fits into the recording.
    open(beats);
    EXPECT_EQ(page_->countLabel()->text(), QStringLiteral("150 zooms"));
    // The scroll range becomes positive only once rows have been laid out; the short spin after it
    // lets rows still being added arrive before they are counted.
    ASSERT_TRUE(waitUntil([&] { return page_->list()->verticalScrollBar()->maximum() > 0; }));
    spin(50ms);
    const std::size_t first = page_->rows().size();
    EXPECT_GE(first, static_cast<std::size_t>(ZoomEditor::rowBatch));
    EXPECT_LT(first, 150u) << "rows far below the list are not built yet";

    // Selecting a beat far down builds the rows as far as it, so its row opens.
    session_.setSelectedBeat(beats[120].id);
    // Index 120 is the 121st beat, and rows are built from the top without gaps, so at least that
    // many must exist.
    ASSERT_GE(page_->rows().size(), 121u);
    EXPECT_TRUE(page_->row(beats[120].id)->isSelected());

    // Scrolled to the end, the rest come.
    for (int i = 0; i < 10 && page_->rows().size() < 150; ++i) {
        // Rows built in one pass lengthen the list, so the maximum is read again each time. The
        // loop ends after 10 passes, so a list that stops growing fails below instead of hanging.
        QScrollBar* bar = page_->list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        spin(50ms);
    }
    ASSERT_EQ(page_->rows().size(), 150u);
    // Rows added in batches must neither repeat nor skip a beat.
    for (std::size_t i = 0; i < 150; ++i)
        EXPECT_EQ(page_->rows()[i]->beat().id, beats[i].id);
}

} // namespace
} // namespace ostraline::test
