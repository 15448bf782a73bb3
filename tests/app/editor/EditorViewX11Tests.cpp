// The window's content on the test run's X server with its keyboard: the road from the record screen
// through a real recording (Start, the recording screen, Escape) to the editor with its preview and
// inspector; Escape acting from the recording screen only; and a number field of the zoom list that
// is left without typing writing nothing. They need the window to keep the keyboard focus, so they run
// on their own.

#include "EditorTestSupport.hpp"
#include "editor/CanvasPreview.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorView.hpp"
#include "editor/NumberField.hpp"
#include "editor/RecordScreen.hpp"
#include "editor/RecordSymbol.hpp"
#include "editor/RecordingScreen.hpp"
#include "editor/ZoomEditor.hpp"
#include "editor/ZoomRow.hpp"
#include "support/Processes.hpp"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

using Kind = EditorSession::Phase::Kind;

class ViewSession : public TestSession {
public:
    using EditorSession::setPhase;
};

// Gives the window the keyboard again (a window of another test may have taken it), then presses.
void press(QWidget& window, Qt::Key key) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, key);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_ = std::make_unique<EditorView>(session_);
        view_->setInspectorFactory([](EditorSession&) { return new QLabel(QStringLiteral("inspector")); });
        view_->resize(1120, 700);
        view_->show();
        view_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    }

    TempDir dir_;
    ViewSession session_;
    std::unique_ptr<EditorView> view_;
};

TEST_F(WindowTest, StartThenEscapeLeadsFromTheRecordScreenThroughARecordingToTheEditor) {
    // The take and the preview mix go to this test's own temporary directory.
    support::ScopedEnvironment tmpdir("TMPDIR", dir_.path().string());
    EXPECT_EQ(view_->currentScreen(), view_->recordScreen());
    session_.setLastError(QStringLiteral("an earlier failure"));

    EditorToolbar toolbar(session_);
    toolbar.show();
    EXPECT_FALSE(toolbar.playButton()->isVisible());

    QTest::mouseClick(view_->recordScreen()->startButton(), Qt::LeftButton);
    EXPECT_EQ(session_.lastError(), std::nullopt) << "Start Recording clears the error line first";
    ASSERT_TRUE(waitUntil([&] { return session_.phase().kind() == Kind::recording; }, 20s))
        << session_.lastError().value_or("").toStdString();
    EXPECT_EQ(view_->currentScreen(), view_->recordingScreen());
    EXPECT_TRUE(toolbar.stopButton()->isVisible());
    EXPECT_FALSE(toolbar.recordButton()->isVisible());
    EXPECT_TRUE(view_->recordingScreen()->isVisible());
    EXPECT_TRUE(view_->recordingScreen()->symbol()->isPulsing());
    spin(1500ms);

    press(*view_, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return session_.phase().kind() == Kind::editing; }, 30s))
        << session_.lastError().value_or("").toStdString();
    ASSERT_TRUE(session_.settle());
    EXPECT_EQ(session_.lastError(), std::nullopt);
    EXPECT_EQ(view_->currentScreen(), view_->editorScreen());
    EXPECT_TRUE(view_->splitter()->isVisible());
    EXPECT_TRUE(view_->preview()->isVisible());
    ASSERT_NE(view_->inspector(), nullptr);
    EXPECT_TRUE(view_->inspector()->isVisible());
    ASSERT_TRUE(view_->preview()->project());
    EXPECT_EQ(view_->preview()->project()->id, session_.document()->project.id);
    EXPECT_GT(view_->preview()->project()->source.duration, 1);
    EXPECT_FALSE(view_->recordingScreen()->symbol()->isPulsing());
    EXPECT_TRUE(toolbar.recordButton()->isVisible());
    EXPECT_TRUE(toolbar.playButton()->isVisible());
    EXPECT_TRUE(toolbar.saveButton()->isVisible());
}

TEST_F(WindowTest, EscapeStopsFromTheRecordingScreenOnly) {
    const auto movie = dir_ / "movie.mov";
    ASSERT_TRUE(makeFlatMovie(movie, "navy", 2));
    session_.adoptDocument(documentFor(movie, 2));
    ASSERT_TRUE(session_.settle());
    press(*view_, Qt::Key_Escape);
    spin(200ms);
    EXPECT_EQ(session_.lastError(), std::nullopt) << "Escape on the editor does nothing here";
    EXPECT_EQ(session_.phase().kind(), Kind::editing);

    // Nothing is being captured: the stop says so and goes idle, keeping the document.
    session_.setPhase(EditorSession::Phase::recording());
    press(*view_, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return session_.phase().kind() == Kind::idle; }));
    EXPECT_EQ(session_.lastError(), QStringLiteral("Not recording."));
    EXPECT_TRUE(session_.document());
    EXPECT_EQ(view_->currentScreen(), view_->recordScreen());

    session_.setLastError(std::nullopt);
    press(*view_, Qt::Key_Escape);
    spin(200ms);
    EXPECT_EQ(session_.lastError(), std::nullopt) << "nor on the record screen";

    // "Stop" does the same, and leaves the error line to the stop.
    session_.setPhase(EditorSession::Phase::recording());
    session_.setLastError(QStringLiteral("earlier"));
    QTest::mouseClick(view_->recordingScreen()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session_.phase().kind() == Kind::idle; }));
    EXPECT_EQ(session_.lastError(), QStringLiteral("Not recording."));
}

TEST(ZoomListX11, LeavingAFieldWithoutTypingWritesNothing) {
    TempDir dir;
    ASSERT_TRUE(makeFlatMovie(dir / "movie.mov", "gray", 2));
    TestSession session;
    OstralineDocument document = documentFor(dir / "movie.mov", 20);
    const ZoomBeat beat(Uuid(), 10, 12, {0.5, 0.5}, 1.9, 0.4, 0.5, Easing::easeInOut, true);
    document.project.camera.beats = {beat};
    session.adoptDocument(std::move(document));
    ASSERT_TRUE(session.settle());
    ZoomEditor page(session, {});
    page.resize(330, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    session.setSelectedBeat(beat.id);
    ZoomRow* row = page.row(beat.id);
    ASSERT_NE(row, nullptr);

    QSignalSpy changes(&session, &EditorSession::documentChanged);
    row->field(ZoomRow::Field::start)->setFocus();
    ASSERT_TRUE(waitUntil([&] { return row->field(ZoomRow::Field::start)->hasFocus(); }));
    row->field(ZoomRow::Field::end)->setFocus();
    ASSERT_TRUE(waitUntil([&] { return row->field(ZoomRow::Field::end)->hasFocus(); }));
    QTest::keyClick(row->field(ZoomRow::Field::end), Qt::Key_Return);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(session.document()->project.camera.beats[0].isGenerated);

    // Typing and then leaving the field commits, as Return does.
    QTest::keyClicks(row->field(ZoomRow::Field::end), QStringLiteral("5"));
    row->field(ZoomRow::Field::start)->setFocus();
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; }));
    EXPECT_FALSE(session.document()->project.camera.beats[0].isGenerated);
}

} // namespace
} // namespace ostraline::test
