/*
 * Drives a real ZoomRail with synthetic mouse, key and menu events and records what it reports
 * through its callbacks. The events go straight to the widget, so their results are there as soon
 * as a helper returns. The recorders hand nothing back to the rail, so its track still holds the
 * stored beat after a report, and several tests count on that. Ten points are one second, so the
 * beat covers 100 to 120, with an edge zone of 9 points at each end.
 */
#include "editor/ZoomRail.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace ostraline {
namespace {

// The rail of the worked cases (600 points standing for 60 s) with one beat from 10 to 12 s that
// fills the height, and everything it reports.
class RailTest : public ::testing::Test {
protected:
    void SetUp() override {
        rail_.resize(600, 62);
        rail_.setDuration(60);
        rail_.setTrack(CameraTrack({beat_}, CameraTrack::Style::dynamic));
        rail_.setOnScrub([this](double t) { scrubs_.push_back(t); });
        rail_.setOnUpdate([this](const ZoomBeat& b) { updates_.push_back(b); });
        rail_.setOnDelete([this](const Uuid& id) { deletes_.push_back(id); });
        rail_.setOnAdd([this](double t) { adds_.push_back(t); });
        rail_.setOnSelect([this](const std::optional<Uuid>& id) { selections_.push_back(id); });
        rail_.show();
    }

    // Builds the event as Qt would: a move names no button of its own and shows the ones held,
    // while press and release name the left button. After a release none is held.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, rail_.mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&rail_, &event);
    }
    void press(QPointF at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void moveHeld(QPointF at) { mouse(QEvent::MouseMove, at, Qt::LeftButton); }
    void hover(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton); }
    void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    // Tells whether the rail took the key. A new key event counts as accepted, so false means the
    // rail ignored it and left it to others.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&rail_, &event);
        return event.isAccepted();
    }

    ZoomBeat beat_{Uuid(), 10, 12, {0.4, 0.6}, 2.6, 0.3, 0.3, Easing::easeInOut, true};
    ZoomRail rail_;
    std::vector<double> scrubs_;
    std::vector<ZoomBeat> updates_;
    std::vector<Uuid> deletes_;
    std::vector<double> adds_;
    std::vector<std::optional<Uuid>> selections_;
};

TEST_F(RailTest, ADragShowsItsCopyAndReportsOneUpdateOnRelease) {
    // 110 lies in the 2 points between the edge zones, so this grips the body. The moves end 30
    // points further on, which is 3 s; the distance from the press counts, not the sum of the
    // moves.
    press({110, 31});
    for (double x : {113.0, 120.0, 131.0, 140.0})
        moveHeld({x, 31});
    EXPECT_TRUE(updates_.empty());
    ASSERT_TRUE(rail_.dragging());
    EXPECT_DOUBLE_EQ(rail_.dragging()->beat.start, 13);
    EXPECT_DOUBLE_EQ(rail_.displayedBeats().front().start, 13);
    EXPECT_DOUBLE_EQ(rail_.track().beats.front().start, 10); // the track is not changed
    // Selected from the first change of the drag.
    ASSERT_EQ(selections_.size(), 1u);
    EXPECT_EQ(selections_[0], beat_.id);

    release({140, 31});
    ASSERT_EQ(updates_.size(), 1u);
    EXPECT_DOUBLE_EQ(updates_[0].start, 13);
    EXPECT_DOUBLE_EQ(updates_[0].end, 15);
    EXPECT_EQ(updates_[0].id, beat_.id);
    EXPECT_EQ(updates_[0].center, beat_.center);
    EXPECT_FALSE(rail_.dragging());
    EXPECT_TRUE(scrubs_.empty());
}

TEST_F(RailTest, DraggingAnEdgeResizesTheBeat) {
    press({101, 31}); // the leading zone
    moveHeld({-500, 31});
    release({-500, 31});
    // The right edge is at 120, so this presses at 118. The first drag was only reported, so the
    // block is still where it was.
    press({rail_.railGeometry().block(beat_).right() - 2, 31}); // the trailing zone
    moveHeld({2000, 31});
    release({2000, 31});
    ASSERT_EQ(updates_.size(), 2u);
    EXPECT_DOUBLE_EQ(updates_[0].start, 0);
    EXPECT_DOUBLE_EQ(updates_[0].end, 12);
    EXPECT_DOUBLE_EQ(updates_[1].start, 10); // the track still holds the stored beat
    EXPECT_DOUBLE_EQ(updates_[1].end, 60);
}

TEST_F(RailTest, APressReleasedWithinTheThresholdOnlySelects) {
    press({110, 31});
    moveHeld({111.5, 31}); // less than 2 points
    release({111.5, 31});
    EXPECT_TRUE(updates_.empty());
    EXPECT_TRUE(scrubs_.empty());
    ASSERT_EQ(selections_.size(), 1u);
    EXPECT_EQ(selections_[0], beat_.id);
    // The rail sets its own selection as well as reporting it.
    EXPECT_EQ(rail_.selection(), beat_.id);
}

TEST_F(RailTest, AClickOnTheEmptyRailClearsTheSelectionAndScrubs) {
    rail_.setSelection(beat_.id);
    // Setting the selection from outside is not reported, so the one entry in selections_ comes
    // from this click.
    press({450, 31});
    release({450, 31});
    ASSERT_EQ(scrubs_.size(), 1u);
    EXPECT_DOUBLE_EQ(scrubs_[0], 45);
    ASSERT_EQ(selections_.size(), 1u);
    EXPECT_EQ(selections_[0], std::nullopt);
    // Above a shallow block is background too.
    rail_.setTrack(CameraTrack({ZoomBeat(beat_.id, 10, 12, {0.5, 0.5}, 1.0, 0, 0, Easing::linear, false)},
                               CameraTrack::Style::dynamic));
    // At scale 1.0 the block starts at 54.56, so y = 20 misses it although x = 110 lies within its
    // times; 110 points are 11 s.
    press({110, 20});
    release({110, 20});
    ASSERT_EQ(scrubs_.size(), 2u);
    EXPECT_DOUBLE_EQ(scrubs_[1], 11);
}

TEST_F(RailTest, DeleteAndBackspaceDeleteTheSelectedBeatOnly) {
    // With nothing selected the key is left to others and nothing is reported.
    EXPECT_FALSE(key(Qt::Key_Delete));
    EXPECT_TRUE(deletes_.empty());

    rail_.setSelection(beat_.id);
    EXPECT_TRUE(key(Qt::Key_Delete));
    // The first key only reported the deletion; track and selection are as before, so this one
    // reports the same id again.
    EXPECT_TRUE(key(Qt::Key_Backspace));
    EXPECT_FALSE(key(Qt::Key_Backspace, Qt::ControlModifier)); // the menu's cut command
    EXPECT_EQ(deletes_, (std::vector<Uuid>{beat_.id, beat_.id}));
}

TEST_F(RailTest, TheResizePointerShowsOverEdgesOnly) {
    struct Case {
        double x;
        Qt::CursorShape shape;
    };
    // On a block 20 points wide the arrow shows only between 109 and 111. The cases alternate
    // between edges and other places, so the pointer has to change back as well.
    const Case cases[] = {{101, Qt::SizeHorCursor},
                          {110, Qt::ArrowCursor},
                          {118, Qt::SizeHorCursor},
                          {300, Qt::ArrowCursor},
                          {100.5, Qt::SizeHorCursor}};
    for (const Case& c : cases) {
        hover({c.x, 31});
        EXPECT_EQ(rail_.cursor().shape(), c.shape) << c.x;
    }
}

TEST_F(RailTest, AddZoomHereAddsAtThePlayheadWhereverTheMenuOpens) {
    rail_.setTime(33);
    ASSERT_EQ(rail_.contextMenu()->actions().size(), 1);
    QAction* add = rail_.contextMenu()->actions().front();
    EXPECT_EQ(add->text(), QStringLiteral("Add Zoom Here"));
    // 500 points would be 50 s, far from the playhead at 33, so the time added tells which of the
    // two was used.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(500, 31), rail_.mapToGlobal(QPoint(500, 31)));
    QApplication::sendEvent(&rail_, &event);
    // The menu opens without waiting for a choice; otherwise sendEvent would not have returned
    // yet.
    EXPECT_TRUE(rail_.contextMenu()->isVisible());
    add->trigger();
    rail_.contextMenu()->hide();
    EXPECT_EQ(adds_, std::vector<double>{33});
    EXPECT_EQ(rail_.accessibleDescription(), QStringLiteral("1 zoom beats"));
}

} // namespace
} // namespace ostraline
