// The inspector's tabs: which page each shows, and that choosing a tab makes its page anew.

#include "app/inspector/InspectorFixture.hpp"
#include "inspector/BackgroundSection.hpp"
#include "inspector/Inspector.hpp"
#include "inspector/ScreenInspector.hpp"
#include "inspector/SegmentedPicker.hpp"

#include <QPointer>
#include <QTest>

namespace ostraline::test {
namespace {

TEST(Inspector, TabsHaveTheirTextsAndTitlesInOrder) {
    ASSERT_EQ(Inspector::allTabs.size(), 2u);
    EXPECT_EQ(Inspector::allTabs[0], Inspector::Tab::screen);
    EXPECT_EQ(Inspector::tabText(Inspector::Tab::screen), "screen");
    EXPECT_EQ(Inspector::tabText(Inspector::Tab::audio), "audio");
    EXPECT_EQ(Inspector::segmentTitle(Inspector::Tab::screen), "Screen");
    EXPECT_EQ(Inspector::segmentTitle(Inspector::Tab::audio), "Audio");
}

TEST(Inspector, OpensOnTheScreenPageAndSwitchesByThePicker) {
    InspectorSession session;
    Inspector inspector(session);
    // Fatal on failure, because the next lines ask for segments 0 and 1.
    ASSERT_EQ(inspector.picker()->count(), 2);
    EXPECT_EQ(inspector.picker()->segment(0)->text(), "Screen");
    EXPECT_EQ(inspector.picker()->segment(1)->text(), "Audio");
    EXPECT_EQ(inspector.picker()->currentIndex(), 0);
    ASSERT_NE(inspector.screenPage(), nullptr);

    QTest::mouseClick(inspector.picker()->segment(1), Qt::LeftButton);
    EXPECT_EQ(inspector.tab(), Inspector::Tab::audio);
    EXPECT_EQ(inspector.picker()->currentIndex(), 1);
    // screenPage() is null while another tab is shown, whereas page() gives the page of whichever
    // tab is current.
    EXPECT_EQ(inspector.screenPage(), nullptr);
    EXPECT_NE(inspector.page(), nullptr);

    QTest::mouseClick(inspector.picker()->segment(0), Qt::LeftButton);
    EXPECT_EQ(inspector.tab(), Inspector::Tab::screen);
    EXPECT_NE(inspector.screenPage(), nullptr);
}

TEST(Inspector, ARoundTripThroughAudioMakesTheScreenPageAnew) {
    InspectorSession session;
    session.setDocument(inspectorDocument());
    Inspector inspector(session);
    // A QPointer becomes null when its object is deleted, which is how the test later tells a
    // rebuilt page from a reused one.
    QPointer<ScreenInspector> first = inspector.screenPage();
    first->setShowingZooms(true);
    ASSERT_TRUE(first->showingZooms());
    auto* background = static_cast<BackgroundSection*>(first->section("Background"));
    // Like the zoom list opened above, the picked colour is state of this page. Both are set to
    // values that differ from a new page's, so that a rebuild shows.
    background->pickCustomColour(QColor(0x12, 0x34, 0x56));

    inspector.setTab(Inspector::Tab::audio);
    inspector.setTab(Inspector::Tab::screen);
    // The test runs no event loop between the switch and this check, so the old page has to be
    // gone by the time setTab() returns; a deletion left to the event loop would fail here.
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(inspector.screenPage(), nullptr);
    // Back at the starting state: the zoom list is closed and the custom colour is purple again,
    // not the one picked on the first page.
    EXPECT_FALSE(inspector.screenPage()->showingZooms());
    EXPECT_EQ(
        static_cast<BackgroundSection*>(inspector.screenPage()->section("Background"))->customBackground(),
        QColor("purple"));
    // The new page shows the document at once.
    ASSERT_TRUE(inspector.screenPage()->project());
    // 1920 is the default width of inspectorDocument(). No refresh is called here, so the page
    // must have read the session's document while being made.
    EXPECT_EQ(inspector.screenPage()->project()->source.size.width, 1920);
}

TEST(Inspector, ChoosingTheShownTabKeepsItsPage) {
    InspectorSession session;
    Inspector inspector(session);
    // Held as a QPointer because a raw pointer could match by chance if a rebuilt page got the old
    // address. Had the page been deleted, data() would be null and the comparison would fail.
    QPointer<QWidget> page = inspector.page();
    QTest::mouseClick(inspector.picker()->segment(0), Qt::LeftButton);
    EXPECT_EQ(inspector.page(), page.data());
    EXPECT_EQ(inspector.picker()->currentIndex(), 0);
}

} // namespace
} // namespace ostraline::test
