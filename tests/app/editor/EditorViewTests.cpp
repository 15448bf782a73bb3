// The window's content against a real session: the phase picks the screen (and showing one writes
// nothing), the banners stand in their order and only "Dismiss" removes the retake banner, the
// inspector starts anew each time the editor appears, and a beat dragged on the rail past a cut is
// stored in source time where it was dropped.

#include "EditorTestSupport.hpp"
#include "editor/Banner.hpp"
#include "editor/EditorColours.hpp"
#include "editor/EditorStyle.hpp"
#include "editor/EditorView.hpp"
#include "editor/ExportProgressScreen.hpp"
#include "editor/RecordScreen.hpp"
#include "editor/RecordSymbol.hpp"
#include "editor/RecordingScreen.hpp"
#include "editor/ZoomRail.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace ostraline::test {
namespace {

using Kind = EditorSession::Phase::Kind;

// Makes the inherited setPhase callable, so a test can put the session in a phase directly instead
// of recording or exporting for real.
class ViewSession : public TestSession {
public:
    using EditorSession::setPhase;
};

// The percentage in the text is the new duration over the old one, so 50 s replaced by 60 s gives
// 120% and 40 s replaced by 20 s gives 50%.
TEST(EditorView, RetakeSummariesNameWhatTheSwapDid) {
    struct Case {
        RetakeSwap::Report report;
        bool review;
        const char* summary;
    };
    // The last two rows of small change set the tolerance: 100 to 101.5 s and 10 to 10.1 s count
    // as the same length, so hand-edited beats are "kept" and no review is asked for. An old
    // duration of 0 gives no ratio and is treated the same way. Without hand-edited beats the
    // second clause is left out, while a count of 0 regenerated beats is still named, in the
    // plural.
    const Case cases[] = {
        {{30, 30, 1, 0, false}, false, "1 zoom beat regenerated from the new take"},
        {{50, 60, 4, 3, true},
         true,
         "4 zoom beats regenerated from the new take · 3 hand-edited moved to 120% of their old timing — "
         "worth "
         "checking · captions cleared, regenerate them"},
        {{100, 101.5, 0, 2, false}, false, "0 zoom beats regenerated from the new take · 2 hand-edited kept"},
        {{0, 20, 2, 5, false}, false, "2 zoom beats regenerated from the new take · 5 hand-edited kept"},
        {{40, 20, 3, 1, false},
         true,
         "3 zoom beats regenerated from the new take · 1 hand-edited moved to 50% of their old timing — "
         "worth "
         "checking"},
        {{10, 10.1, 1, 1, false}, false, "1 zoom beat regenerated from the new take · 1 hand-edited kept"},
    };
    // The text and the review flag are checked on the same report because the banner uses both:
    // the summary as its detail line, the flag's two outcomes as different symbols and tints.
    for (const Case& c : cases) {
        EXPECT_EQ(EditorView::summary(c.report), QString::fromUtf8(c.summary));
        EXPECT_EQ(c.report.needsReview(), c.review) << c.summary;
    }
}

TEST(EditorView, ExportProgressShowsWholePercentsTruncated) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Truncation keeps the text from running ahead of the work: 0.416 is 41.6 and reads 41%, and
    // 0.999 still reads 99%, so 100% appears at 1 and not before. Values that are not finite have
    // no integer form and read 0%, as does a slightly negative one.
    const std::pair<double, const char*> cases[] = {
        {0, "0%"},
        {0.416, "41%"},
        {0.999, "99%"},
        {1, "100%"},
        {0.005, "0%"},
        {-0.001, "0%"},
        {std::numeric_limits<double>::quiet_NaN(), "0%"},
        {inf, "0%"},
        {-inf, "0%"},
    };
    for (const auto& [progress, text] : cases)
        EXPECT_EQ(ExportProgressScreen::percentageText(progress), QString::fromLatin1(text)) << progress;
    // Far outside 0 … 1 the text is still the truncated number, never an overflowed integer.
    EXPECT_TRUE(ExportProgressScreen::percentageText(1e300).startsWith(QStringLiteral("1000000")));

    ExportProgressScreen screen;
    // The bar counts in thousandths, so 0.416 becomes 416 while the label shows 41%; the bar can
    // move between two changes of the text.
    screen.setProgress(0.416);
    EXPECT_EQ(screen.percentageLabel()->text(), QStringLiteral("41%"));
    EXPECT_EQ(screen.bar()->value(), 416);
    // A NaN that follows a good value has to reset both the label and the bar, not leave the
    // earlier 41% standing.
    screen.setProgress(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(screen.percentageLabel()->text(), QStringLiteral("0%"));
    EXPECT_EQ(screen.bar()->value(), 0);
    EXPECT_EQ(screen.titleLabel()->text(), QStringLiteral("Exporting…"));
}

TEST(EditorView, TheTelemetryBannerNamesWhatIsMissing) {
    // No text means no banner, which is why the result is an optional and not an empty string.
    EXPECT_EQ(EditorView::telemetryText(TelemetryAvailability::full), std::nullopt);
    EXPECT_EQ(
        EditorView::telemetryText(TelemetryAvailability::positionOnly),
        QStringLiteral("Cursor positions only: this X server offers no RECORD extension, so clicks and keys "
                       "are not logged."));
    EXPECT_EQ(EditorView::telemetryText(TelemetryAvailability::none),
              QStringLiteral("Auto-zoom is unavailable for this capture source."));
}

// A shown EditorView over a session whose phase the test controls. The view keeps working on
// session_, so session_ is declared first and thereby destroyed after view_.
class ViewTest : public ::testing::Test {
protected:
    // The movie is encoded once for the whole suite, since the tests only read it. Its 30 s match
    // the duration that open() gives the document.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_TRUE(makeFlatMovie(*dir_ / "movie.mov", "navy", 30));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // The factory is set before any document is opened, because the view calls it when the editor
    // appears. A plain label stands in for the panel, and the counter tells a rebuilt panel from a
    // kept one.
    void SetUp() override {
        view_ = std::make_unique<EditorView>(session_);
        view_->setInspectorFactory([this](EditorSession&) {
            ++inspectorsMade_;
            return new QLabel(QStringLiteral("inspector"));
        });
        view_->resize(1120, 700);
        view_->show();
        // Shown, not activated: these cases need no keyboard focus (the X11 suites do).
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    }

    // Beats and cuts are given in source time. The document is complete before the session adopts
    // it, and settle() then waits for the session's pending work. A failed ASSERT here leaves this
    // helper but not the calling test.
    void open(std::vector<ZoomBeat> beats = {}, std::vector<Span> cuts = {}) {
        OstralineDocument document = documentFor(*dir_ / "movie.mov", 30);
        document.project.camera.beats = std::move(beats);
        document.project.manualCuts = std::move(cuts);
        session_.adoptDocument(std::move(document));
        ASSERT_TRUE(session_.settle());
    }

    // Shared by the suite's tests and therefore static; it is a pointer so that the directory is
    // made and removed in the suite's set-up and tear-down, not at program start and exit.
    static TempDir* dir_;
    ViewSession session_;
    std::unique_ptr<EditorView> view_;
    // Number of factory calls so far, that is, of inspector panels built for this view.
    int inspectorsMade_ = 0;
};

TempDir* ViewTest::dir_ = nullptr;

// Walks one view through idle, editing, recording, exporting and back to idle, with a signal spy
// and the remembered error line watching for side effects.
TEST_F(ViewTest, ThePhasePicksTheScreenAndShowingOneWritesNothing) {
    EXPECT_EQ(view_->currentScreen(), view_->recordScreen());
    EXPECT_EQ(view_->recordScreen()->titleLabel()->text(), QStringLiteral("Record your screen"));
    EXPECT_EQ(
        view_->recordScreen()->descriptionLabel()->text(),
        QStringLiteral("Ostraline adds the camera moves, cursor and framing.\nEverything renders on this "
                       "computer."));
    EXPECT_EQ(view_->recordScreen()->hintLabel()->text(), QStringLiteral("Ctrl+Shift+R"));
    EXPECT_TRUE(view_->recordScreen()->microphoneBox()->isEnabled());
    EXPECT_EQ(view_->recordScreen()->microphoneBox()->toolTip(),
              QStringLiteral("Recorded to its own track."));

    // The editing phase without a document: nothing below the banners.
    session_.setPhase(EditorSession::Phase::editing());
    // The editor screen is chosen by the phase alone; the document decides whether its splitter is
    // visible and an inspector exists.
    EXPECT_EQ(view_->currentScreen(), view_->editorScreen());
    EXPECT_FALSE(view_->splitter()->isVisible());
    EXPECT_EQ(view_->inspector(), nullptr);

    open();
    // The spy starts after open(), so that it counts what the phase changes below cause and not
    // the opening itself.
    QSignalSpy writes(&session_, &EditorSession::documentChanged);
    const std::optional<QString> error = session_.lastError();
    EXPECT_TRUE(view_->splitter()->isVisible());
    EXPECT_TRUE(view_->preview()->isVisible());
    ASSERT_NE(view_->inspector(), nullptr);
    EXPECT_TRUE(view_->inspector()->isVisible());
    EXPECT_EQ(view_->splitter()->indexOf(view_->preview()), 0);
    EXPECT_EQ(view_->splitter()->indexOf(view_->inspector()), 1);
    // The inspector may be 300 to 400 wide and starts at 330; the preview's minimum of 520 fits
    // beside it in the 1120 wide window.
    EXPECT_EQ(view_->preview()->minimumWidth(), 520);
    EXPECT_EQ(view_->inspector()->minimumWidth(), 300);
    EXPECT_EQ(view_->inspector()->maximumWidth(), 400);
    EXPECT_EQ(view_->splitter()->sizes().value(1), 330);

    session_.setPhase(EditorSession::Phase::recording());
    EXPECT_EQ(view_->currentScreen(), view_->recordingScreen());
    EXPECT_EQ(view_->recordingScreen()->titleLabel()->text(), QStringLiteral("Recording"));
    EXPECT_EQ(view_->recordingScreen()->noteLabel()->text(),
              QStringLiteral("This window is recorded too: move it aside or minimise it."));
    EXPECT_TRUE(view_->recordingScreen()->symbol()->isPulsing());

    session_.setPhase(EditorSession::Phase::exporting(0.416));
    EXPECT_EQ(view_->currentScreen(), view_->exportScreen());
    EXPECT_FALSE(view_->recordingScreen()->symbol()->isPulsing()) << "the pulse runs while the screen shows";
    EXPECT_EQ(view_->exportScreen()->percentageLabel()->text(), QStringLiteral("41%"));
    // A second exporting phase with another progress updates the screen that is already showing.
    session_.setPhase(EditorSession::Phase::exporting(1));
    EXPECT_EQ(view_->exportScreen()->percentageLabel()->text(), QStringLiteral("100%"));

    session_.setPhase(EditorSession::Phase::idle());
    EXPECT_EQ(view_->currentScreen(), view_->recordScreen());
    // Gives queued or delayed work time to run, so that a late write would still be counted.
    spin(50ms);
    EXPECT_EQ(writes.count(), 0) << "showing a screen writes nothing";
    EXPECT_EQ(session_.lastError(), error);
}

TEST_F(ViewTest, TheInspectorStartsAnewEachTimeTheEditorAppears) {
    open();
    EXPECT_EQ(inspectorsMade_, 1);
    // A QPointer turns null when its widget is destroyed, which lets the test observe the deletion
    // without touching a dangling pointer.
    QPointer<QWidget> first = view_->inspector();
    session_.editProject([](Project& project) { project.canvas.inset = 0.1; });
    EXPECT_EQ(inspectorsMade_, 1) << "an edit keeps the panel (and its tab)";
    EXPECT_EQ(view_->inspector(), first);

    // Leaving the editing phase is what drops the panel; the document stays, so returning to
    // editing needs no new open().
    session_.setPhase(EditorSession::Phase::exporting(0));
    EXPECT_EQ(view_->inspector(), nullptr);
    session_.setPhase(EditorSession::Phase::editing());
    EXPECT_EQ(inspectorsMade_, 2);
    EXPECT_NE(view_->inspector(), nullptr);
    // deleteLater() destroys a widget through a DeferredDelete event. Sending those events here
    // stands for the return to the event loop, which does not happen inside a test body by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the old panel is gone once control is back in the event loop";
    // The preview and the new panel: the old one no longer takes a place in the splitter.
    EXPECT_EQ(view_->splitter()->count(), 2);
}

TEST_F(ViewTest, BannersStandInTheirOrderAndDismissRemovesOnlyTheRetakeBanner) {
    // With full telemetry there is no telemetry banner, so the lists compared below hold the other
    // three at most.
    ASSERT_EQ(session_.capturer().telemetryAvailability(), TelemetryAvailability::full)
        << "the test run's X server offers RECORD";
    EXPECT_TRUE(view_->shownBanners().empty());

    open();
    // Recorded with system audio and without the microphone.
    session_.editProject([](Project& project) { project.source.capturedSystemAudio = true; });
    session_.setLastError(QStringLiteral("The disk is full."));
    // 50 s replaced by 60 s with three hand-edited beats needs review, which gives the banner its
    // warning symbol and orange tint below.
    session_.setRetakeReport(RetakeSwap::Report{50, 60, 4, 3, true});
    ASSERT_TRUE(session_.audioWarning()) << "a recording without a microphone has its warning";
    const std::vector<Banner*> all = {view_->errorBanner(), view_->retakeBanner(), view_->audioBanner()};
    // The comparison is of pointers in order, so it covers which banners are shown as well as
    // their sequence.
    EXPECT_EQ(view_->shownBanners(), all);
    EXPECT_EQ(view_->errorBanner()->text(), QStringLiteral("The disk is full."));
    EXPECT_EQ(view_->errorBanner()->symbol(), QStringLiteral("dialog-error"));
    EXPECT_EQ(view_->errorBanner()->tint(), editorStyle::red());
    EXPECT_EQ(view_->audioBanner()->text(), *session_.audioWarning());
    EXPECT_EQ(view_->audioBanner()->tint(), editorStyle::yellow());
    Banner* retake = view_->retakeBanner();
    EXPECT_EQ(retake->text(),
              QStringLiteral("Recording replaced — canvas, cursor and caption styling kept."));
    EXPECT_EQ(retake->detail(), EditorView::summary(*session_.retakeReport()));
    EXPECT_EQ(retake->symbol(), QStringLiteral("dialog-warning"));
    EXPECT_EQ(retake->tint(), editorColours::orange());
    // Top to bottom on screen too, once laid out.
    spin(50ms);
    EXPECT_LT(view_->errorBanner()->y(), retake->y());
    EXPECT_LT(retake->y(), view_->audioBanner()->y());
    // y() is relative to the parent widget, and the screen may sit deeper than the banners; its
    // corner is mapped to the view first to make the two comparable.
    EXPECT_LT(view_->audioBanner()->y(), view_->currentScreen()->mapTo(view_.get(), QPoint()).y());

    // A new report changes the banner in place, so the pointer taken above remains usable. Equal
    // durations and no hand-edited beats need no review, hence the green form.
    session_.setRetakeReport(RetakeSwap::Report{30, 30, 1, 0, false});
    EXPECT_EQ(retake->symbol(), QStringLiteral("emblem-ok"));
    EXPECT_EQ(retake->tint(), editorStyle::green());

    ASSERT_NE(retake->dismissButton(), nullptr);
    EXPECT_EQ(retake->dismissButton()->text(), QStringLiteral("Dismiss"));
    // The click clears the report in the session, and the banner goes because its source is gone;
    // the error line and the audio warning have their own sources and stay.
    QTest::mouseClick(retake->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(session_.retakeReport(), std::nullopt);
    EXPECT_EQ(view_->shownBanners(), (std::vector<Banner*>{view_->errorBanner(), view_->audioBanner()}));
    EXPECT_EQ(session_.lastError(), QStringLiteral("The disk is full."));
}

TEST_F(ViewTest, TheRecordScreensBoxesAreBoundBothWays) {
    RecordScreen& screen = *view_->recordScreen();
    EXPECT_EQ(screen.systemAudioBox()->isChecked(), session_.capturesSystemAudio());
    EXPECT_EQ(screen.microphoneBox()->isChecked(), session_.capturesMicrophone());
    // Both values are set explicitly before the clicks, so each click inverts a known state
    // whatever the session's defaults are.
    session_.setCapturesMicrophone(true);
    session_.setCapturesSystemAudio(false);
    EXPECT_TRUE(screen.microphoneBox()->isChecked());
    EXPECT_FALSE(screen.systemAudioBox()->isChecked());
    QTest::mouseClick(screen.microphoneBox(), Qt::LeftButton);
    EXPECT_FALSE(session_.capturesMicrophone());
    QTest::mouseClick(screen.systemAudioBox(), Qt::LeftButton);
    EXPECT_TRUE(session_.capturesSystemAudio());
}

TEST_F(ViewTest, TheRecordScreensOpenButtonLeavesTheErrorLine) {
    session_.setLastError(QStringLiteral("earlier"));
    EXPECT_EQ(view_->recordScreen()->openButton()->text(), QStringLiteral("Open Project…"));
    EXPECT_EQ(view_->recordScreen()->startButton()->text(), QStringLiteral("Start Recording"));
    EXPECT_EQ(session_.lastError(), QStringLiteral("earlier"));
}

// Covers both directions of the time conversion: source to output for the preview's copy, output
// to source when a drag ends.
TEST_F(ViewTest, ThePreviewGetsTheOutputTimeCopyAndABeatDroppedOnTheRailIsStoredInSourceTime) {
    // The last argument marks the beat as generated; the drag has to clear that mark.
    const ZoomBeat beat(Uuid(), 20, 22, {0.4, 0.6}, 2.6, 0.3, 0.3, Easing::easeInOut, true);
    // Five seconds are cut before the beat: the preview shows it from 15 s.
    open({beat}, {Span(Uuid(), 5, 10)});
    ASSERT_TRUE(view_->preview()->project());
    const Project& shown = *view_->preview()->project();
    // Cutting 5 s to 10 s removes five seconds ahead of the beat, so its start moves from 20 to 15
    // and the duration from 30 to 25.
    ASSERT_EQ(shown.camera.beats.size(), 1u);
    EXPECT_DOUBLE_EQ(shown.camera.beats[0].start, 15);
    EXPECT_DOUBLE_EQ(shown.source.duration, 25);
    EXPECT_DOUBLE_EQ(session_.document()->project.camera.beats[0].start, 20)
        << "the document stays in source time";

    ZoomRail& rail = *view_->preview()->rail();
    // Until the rail has its project and layout the duration can be 0, and the pixel distance
    // computed below divides by it.
    ASSERT_TRUE(waitUntil([&] { return rail.railGeometry().duration > 0; }));
    const ZoomRailGeometry geometry = rail.railGeometry();
    const QRectF block = geometry.block(rail.displayedBeats()[0]);
    const QPointF from(block.center().x(), block.bottom() - 4);
    // Two seconds later on the rail's time line.
    const QPointF to(from.x() + 2 * geometry.width / geometry.duration, from.y());
    // Builds the mouse events by hand so that the moves carry the held left button. As Qt expects,
    // button is the one that changed, none for a move, and held is the state after the event,
    // empty for the release.
    auto send = [&rail](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, rail.mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&rail, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(from.x() + 5, from.y()), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(rail.dragging());
    // A copy in output time, taken while the drag still exists, as the reference for what the
    // release stores.
    const ZoomBeat dropped = rail.dragging()->beat;
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);

    const ZoomBeat& stored = session_.document()->project.camera.beats[0];
    const TimeMap trim = session_.document()->project.effectiveTrim();
    // The beat was dropped near 17 s of output; adding back the 5 s cut before it gives about 22 s
    // of source. The exact check uses the rail's own value, and the looser one guards against a
    // mapping that is wrong in both places.
    EXPECT_DOUBLE_EQ(stored.start, trim.sourceTimeForOutput(dropped.start));
    EXPECT_DOUBLE_EQ(stored.end, trim.sourceTimeForOutput(dropped.end));
    EXPECT_NEAR(stored.start, 22, 0.2);
    // Moving a generated beat makes it a hand-edited one.
    EXPECT_FALSE(stored.isGenerated);
    // The next copy shows the beat exactly where it was dropped.
    EXPECT_NEAR(view_->preview()->project()->camera.beats[0].start, dropped.start, 1e-9);
    EXPECT_NEAR(view_->preview()->project()->camera.beats[0].end, dropped.end, 1e-9);
    EXPECT_EQ(session_.selectedBeat(), beat.id);
}

TEST_F(ViewTest, WithoutCutsARailBeatIsStoredAsItCame) {
    const ZoomBeat beat(Uuid(), 3, 5, {0.5, 0.5}, 2, 0.3, 0.3, Easing::easeInOut, true);
    // The conversion works on the project's data alone, so the movie need not exist.
    Project project = documentFor("/nowhere.mov", 30).project;
    ZoomBeat moved = beat;
    moved.start = 4.25;
    moved.end = 6.25;
    EXPECT_EQ(EditorView::sourceBeat(project, moved), moved);
    // The cut from 1 to 2 lies before the beat and shifts it by one second, 4.25 to 5.25 and 6.25
    // to 7.25. The cut from 10 to 12 comes after it and changes nothing.
    project.manualCuts = {Span(Uuid(), 1, 2), Span(Uuid(), 10, 12)};
    const ZoomBeat converted = EditorView::sourceBeat(project, moved);
    EXPECT_DOUBLE_EQ(converted.start, 5.25);
    EXPECT_DOUBLE_EQ(converted.end, 7.25);
    // Only the times are converted; where the camera looks and how far it zooms carry over.
    EXPECT_EQ(converted.center, moved.center);
    EXPECT_EQ(converted.scale, moved.scale);
}

} // namespace
} // namespace ostraline::test
