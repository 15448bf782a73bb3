// The screen page: its sections in order, the selected zoom coming and going with the selection,
// the zoom list in place of the form, and the page without an open document.

#include "app/inspector/InspectorFixture.hpp"
#include "inspector/BackgroundSection.hpp"
#include "inspector/CursorSection.hpp"
#include "inspector/DeviceSection.hpp"
#include "inspector/FormatSection.hpp"
#include "inspector/PerspectiveSection.hpp"
#include "inspector/ScreenInspector.hpp"
#include "inspector/SegmentedPicker.hpp"
#include "inspector/SelectedZoomSection.hpp"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace ostraline::test {
namespace {

QStringList shownSectionTitles(const ScreenInspector& page) {
    QStringList titles;
    for (InspectorSection* section : page.sections())
        if (!section->isHidden()) titles << section->title();
    return titles;
}

TEST(ScreenInspector, SectionsFollowEachOtherAndTheSelectedZoomComesWithItsBeat) {
    InspectorSession session;
    OstralineDocument document = inspectorDocument();
    const ZoomBeat beat = beatAt(1, 3);
    document.project.camera.beats = {beat};
    session.setDocument(document);
    ScreenInspector page(session);
    const QStringList without{"Format",      "Recording", "Auto-zoom", "Device",
                              "Perspective", "Cursor",    "Background"};
    QStringList with = without;
    with.insert(3, "Selected zoom");
    EXPECT_EQ(shownSectionTitles(page), without);

    session.setSelectedBeat(beat.id);
    EXPECT_EQ(shownSectionTitles(page), with);
    // The beat leaves the project (deleted, or replaced by regenerating): the section goes with it.
    session.editProject([&beat](Project& project) { project.camera.remove(beat.id); });
    EXPECT_EQ(shownSectionTitles(page), without);
}

TEST(ScreenInspector, FollowsTheDocumentAfterEveryWrite) {
    InspectorSession session;
    session.setDocument(inspectorDocument());
    ScreenInspector page(session);
    ASSERT_TRUE(page.project());
    session.editProject([](Project& project) { project.canvas.tilt = {7, -3}; });
    EXPECT_EQ(page.project()->canvas.tilt.x, 7);
    auto* perspective = static_cast<PerspectiveSection*>(page.section("Perspective"));
    EXPECT_EQ(perspective->readout()->text(), "7\u00b0 / -3\u00b0");
}

TEST(ScreenInspector, TheZoomListTakesThePlaceOfTheSectionsUntilItsBackAction) {
    InspectorSession session;
    session.setDocument(inspectorDocument());
    ScreenInspector page(session);
    std::function<void()> back;
    QPointer<QWidget> list;
    page.setZoomListFactory([&](EditorSession&, std::function<void()> onBack) {
        back = std::move(onBack);
        list = new QWidget;
        return list.data();
    });
    ASSERT_TRUE(showWindow(page));
    page.setShowingZooms(true);
    EXPECT_TRUE(page.showingZooms());
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(page.section("Format")->isVisible());

    back();
    EXPECT_FALSE(page.showingZooms());
    EXPECT_TRUE(page.section("Format")->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull());
    EXPECT_EQ(shownSectionTitles(page), (QStringList{"Format", "Recording", "Auto-zoom", "Device",
                                                     "Perspective", "Cursor", "Background"}));
}

TEST(ScreenInspector, WithoutADocumentEveryControlChangesNothingAndReportsNothing) {
    InspectorSession session;
    ScreenInspector page(session);
    Project shown = inspectorDocument().project;
    shown.canvas.contentMode = ContentMode::fill;
    shown.camera.beats = {beatAt(1, 3)};
    session.setSelectedBeat(shown.camera.beats[0].id);
    page.refresh(shown);
    ASSERT_TRUE(showWindow(page, 330, 2000));
    QSignalSpy changes(&session, &EditorSession::documentChanged);

    int moved = 0;
    for (ContinuousSlider* slider : page.findChildren<ContinuousSlider*>()) {
        if (!slider->isVisible()) continue;
        const double to = slider->sliderPosition() > slider->QSlider::maximum() / 2 ? 0.05 : 0.95;
        EXPECT_FALSE(dragSlider(*slider, to, 3).empty()) << slider->accessibleName().toStdString();
        ++moved;
    }
    // Across, Down, Depth, Ease in, Ease out, Tilt X, Tilt Y, Smoothing, Size.
    EXPECT_EQ(moved, 9);
    // The session's own operations (recording again, the file dialogs) are not the page's writes.
    const auto* recording = page.section("Recording");
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled() || recording->isAncestorOf(button)) continue;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    for (QComboBox* picker : page.findChildren<QComboBox*>())
        emit picker->activated(1);
    EXPECT_GT(changes.count(), 0);
    EXPECT_FALSE(session.document());
    EXPECT_FALSE(session.lastError());
}

} // namespace
} // namespace ostraline::test
