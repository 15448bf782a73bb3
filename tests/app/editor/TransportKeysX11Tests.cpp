// Space plays and pauses through the window's shortcut, which reaches only the active window: these
// tests take the X server's keyboard focus, so they run on their own.

#include "EditorTestSupport.hpp"
#include "editor/CanvasPreview.hpp"
#include "editor/TransportBar.hpp"
#include "session/PlaybackEngine.hpp"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

// A three-second movie in a fresh session feeds a canvas preview, and Space key events sent to
// that preview must toggle the session's playback engine. SetUp has to keep its order: adopt the
// document, wait for the session to settle, build the preview on it, then show and activate the
// window, since the shortcut needs an active window. A failed assertion there keeps the test body
// from running.
class TransportKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto movie = dir_ / "movie.mov";
        ASSERT_TRUE(makeFlatMovie(movie, "red", 3));
        session_.adoptDocument(documentFor(movie, 3));
        ASSERT_TRUE(session_.settle());
        preview_ = std::make_unique<CanvasPreview>(session_);
        preview_->setProject(previewProject(session_));
        preview_->resize(700, 600);
        preview_->show();
        preview_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(preview_.get()));
    }

    TransportBar& transport() { return *preview_->transport(); }
    PlaybackEngine& playback() { return *session_.playback(); }

    TempDir dir_;
    TestSession session_;
    // Declared last so that it is destroyed first, while the session it was built on still exists.
    std::unique_ptr<CanvasPreview> preview_;
};

TEST_F(TransportKeysTest, SpaceWithoutModifiersPlaysAndPauses) {
    QTest::keyClick(preview_.get(), Qt::Key_Space);
    EXPECT_TRUE(playback().isPlaying());
    EXPECT_EQ(transport().playButton()->toolTip(), QStringLiteral("Pause (Space)"));
    EXPECT_EQ(transport().playButton()->accessibleName(), QStringLiteral("Pause"));
    QTest::keyClick(preview_.get(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_TRUE(playback().isPlaying());
    QTest::keyClick(preview_.get(), Qt::Key_Space);
    EXPECT_FALSE(playback().isPlaying());
    // Modifiers are tried in both states, Shift while playing and Ctrl while paused, and neither
    // may toggle.
    QTest::keyClick(preview_.get(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_EQ(transport().playButton()->accessibleName(), QStringLiteral("Play"));
    // Neither skip button has a key.
    EXPECT_TRUE(transport().backButton()->shortcut().isEmpty());
    EXPECT_TRUE(transport().forwardButton()->shortcut().isEmpty());
}

} // namespace
} // namespace ostraline::test
