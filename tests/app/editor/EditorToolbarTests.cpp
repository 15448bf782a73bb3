// The toolbar against a real session: which controls show and which are enabled in each phase with
// and without a document, the eight presets of the Export menu, the play/pause label following the
// engine also when playback stops by itself, and each control calling its operation.

#include "EditorTestSupport.hpp"
#include "editor/EditorToolbar.hpp"
#include "export/ExportPreset.hpp"
#include "model/AspectRatio.hpp"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

// Makes setPhase callable, so a test can put the session into recording or exporting without doing
// either.
class ToolbarSession : public TestSession {
public:
    using EditorSession::setPhase;
};

// Holds a toolbar on screen over a real session. The file chooser is replaced by one that notes
// each request and answers as if the user had cancelled, so tests can see what was asked for
// without a dialog opening.
class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_.setFileChooser([this](const FileRequest& request) -> std::optional<Url> {
            requests_.push_back(request);
            return std::nullopt;
        });
        toolbar_.resize(900, 40);
        toolbar_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar_));
    }

    // Makes a movie in the temporary folder, adopts a document for it and waits for the session's
    // background work. Tests that need the document's controls call it first.
    void open(double seconds = 3) {
        const auto movie = dir_ / "movie.mov";
        ASSERT_TRUE(makeFlatMovie(movie, "teal", seconds));
        session_.adoptDocument(documentFor(movie, seconds));
        ASSERT_TRUE(session_.settle());
    }

    TempDir dir_;
    ToolbarSession session_;
    // Built from session_, so it has to be declared after it.
    EditorToolbar toolbar_{session_};
    std::vector<FileRequest> requests_;
};

TEST_F(ToolbarTest, TheControlsFollowThePhaseAndTheDocument) {
    using Phase = EditorSession::Phase;
    struct Row {
        Phase phase;
        bool document;
        bool record, recordEnabled, stop, groups;
    };
    // Rows without a document come first, because once one has been opened it stays for the rest
    // of the table. While exporting, the record button still shows but is disabled.
    const Row rows[] = {
        {Phase::idle(), false, true, true, false, false},
        {Phase::recording(), false, false, false, true, false},
        {Phase::editing(), false, true, true, false, false},
        {Phase::idle(), true, true, true, false, true},
        {Phase::editing(), true, true, true, false, true},
        // A retake: "Stop" beside the document's controls.
        {Phase::recording(), true, false, false, true, true},
        {Phase::exporting(0.3), true, true, false, false, true},
    };
    for (const Row& row : rows) {
        // Opened once, at the first row that needs it. The phase is set afterwards, so the row's
        // own phase is the one being checked.
        if (row.document && !session_.document()) open();
        session_.setPhase(row.phase);
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(row.phase.kind()) << " document " << row.document);
        EXPECT_EQ(toolbar_.recordButton()->isVisible(), row.record);
        // A hidden record button may be in either state, so its enabling is checked only while it
        // shows.
        if (row.record) {
            EXPECT_EQ(toolbar_.recordButton()->isEnabled(), row.recordEnabled);
        }
        EXPECT_EQ(toolbar_.stopButton()->isVisible(), row.stop);
        // Stop is never disabled, whether it shows or not.
        EXPECT_TRUE(toolbar_.stopButton()->isEnabled());
        // These three depend on the document alone: they show in every phase once there is one,
        // and stay enabled even during an export.
        for (QToolButton* control : {toolbar_.playButton(), toolbar_.exportButton(), toolbar_.saveButton()}) {
            EXPECT_EQ(control->isVisible(), row.groups) << control->text().toStdString();
            EXPECT_TRUE(control->isEnabled()) << control->text().toStdString();
        }
    }
}

// The help texts name keys that the buttons themselves leave unbound. Qt treats a key bound twice
// in one window as ambiguous, so a second binding here could disturb the menu's.
TEST_F(ToolbarTest, TextsAndHelpNameTheMenuShortcuts) {
    open();
    EXPECT_EQ(toolbar_.recordButton()->text(), QStringLiteral("Record"));
    EXPECT_EQ(toolbar_.recordButton()->toolTip(), QStringLiteral("Start recording (Ctrl+Shift+R)"));
    EXPECT_EQ(toolbar_.stopButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(toolbar_.stopButton()->toolTip(), QStringLiteral("Stop recording (Ctrl+.)"));
    EXPECT_EQ(toolbar_.playButton()->toolTip(), QStringLiteral("Play or pause (Space)"));
    EXPECT_EQ(toolbar_.exportButton()->text(), QStringLiteral("Export"));
    EXPECT_EQ(toolbar_.exportButton()->toolTip(), QStringLiteral("Export the finished video"));
    EXPECT_EQ(toolbar_.saveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(toolbar_.saveButton()->toolTip(), QStringLiteral("Save project (Ctrl+S)"));
    // The toolbar binds no keys of its own.
    for (QToolButton* control : toolbar_.findChildren<QToolButton*>())
        EXPECT_TRUE(control->shortcut().isEmpty()) << control->text().toStdString();
}

TEST_F(ToolbarTest, TheExportMenuListsEveryPresetWhateverTheShape) {
    open();
    // The order counts: texts are compared by position, and the last one is picked by its index
    // further down.
    const char* texts[] = {
        "720p",   "YouTube 4K",           "App Store Preview",           "Reels / TikTok",
        "Square", "HEVC + Alpha (Alpha)", "ProRes 4444 + Alpha (Alpha)", "ProRes 4444 (Alpha)"};
    // Runs through every aspect ratio, since no preset may drop out for a shape it does not match.
    // The actions are fetched again after each edit, so a menu rebuilt by the edit would be
    // checked too.
    for (const auto& [ratio, name] : EnumCases<AspectRatio>::cases) {
        session_.editProject([ratio](Project& project) { project.canvas.ratio = ratio; });
        const QList<QAction*> items = toolbar_.exportMenu()->actions();
        // Stops the test on a wrong count, as the loop below reads all eight positions.
        ASSERT_EQ(items.size(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(items[i]->text(), QString::fromUtf8(texts[i]));
    }

    // An item exports through that preset: the session asks where to write its movie.
    toolbar_.exportMenu()->actions()[7]->trigger();
    // The request must be there as soon as the action returns, and the check guards the access to
    // the first element.
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].kind, FileRequest::Kind::exportDestination);
    // Index 7 is used for both the menu and the preset list, which ties the order of one to the
    // other.
    EXPECT_EQ(requests_[0].proposedName,
              EditorSession::exportFileName(session_.document()->project, ExportPreset::all()[7]));
    EXPECT_EQ(session_.phase().kind(), EditorSession::Phase::Kind::editing)
        << "a cancelled dialog exports nothing";

    QTest::mouseClick(toolbar_.saveButton(), Qt::LeftButton);
    // Saving may ask a little later than the click, so the test waits. The export's request is
    // still in the list, hence two.
    ASSERT_TRUE(waitUntil([&] { return requests_.size() == 2; }));
    EXPECT_EQ(requests_[1].kind, FileRequest::Kind::saveProject);
}

TEST_F(ToolbarTest, PlayAndPauseFollowTheEngineAlsoAtTheEnd) {
    // A movie of 2 s keeps the run to the end short.
    open(2);
    PlaybackEngine& playback = *session_.playback();
    EXPECT_EQ(toolbar_.playButton()->text(), QStringLiteral("Play"));
    QTest::mouseClick(toolbar_.playButton(), Qt::LeftButton);
    EXPECT_TRUE(playback.isPlaying());
    // The label names what the next click will do. It is read right after the click, with no wait,
    // so it has to change together with the engine.
    EXPECT_EQ(toolbar_.playButton()->text(), QStringLiteral("Pause"));
    QTest::mouseClick(toolbar_.playButton(), Qt::LeftButton);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(toolbar_.playButton()->text(), QStringLiteral("Play"));

    // Played to the end, the engine stops by itself and the label follows.
    playback.seek(1.5);
    // From 1.5 s there is half a second left to play, far below the 10 s allowed for it.
    QTest::mouseClick(toolbar_.playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !playback.isPlaying(); }, 10s));
    // No click caused this change, so the toolbar must be listening to the engine and not just to
    // its own button.
    EXPECT_EQ(toolbar_.playButton()->text(), QStringLiteral("Play"));
}

TEST_F(ToolbarTest, RecordIsRefusedWhileExportingAndStopAsksTheSession) {
    open();
    session_.setPhase(EditorSession::Phase::exporting(0.5));
    // A marker: had the click reached the session and changed the error, this text would be gone.
    // The button is disabled while exporting, and Qt gives no click for a disabled button.
    session_.setLastError(QStringLiteral("earlier"));
    QTest::mouseClick(toolbar_.recordButton(), Qt::LeftButton);
    EXPECT_EQ(session_.lastError(), QStringLiteral("earlier"));

    // "Stop" with nothing recording: the session's own answer.
    session_.setPhase(EditorSession::Phase::recording());
    // The phase was set by hand and no recorder is running, so the session has nothing to stop.
    QTest::mouseClick(toolbar_.stopButton(), Qt::LeftButton);
    // The answer may come after the click has returned. The session goes to idle, even though a
    // document is open, and leaves its message as the last error, replacing the marker.
    ASSERT_TRUE(waitUntil([&] { return session_.phase().kind() == EditorSession::Phase::Kind::idle; }));
    EXPECT_EQ(session_.lastError(), QStringLiteral("Not recording."));
}

} // namespace
} // namespace ostraline::test
