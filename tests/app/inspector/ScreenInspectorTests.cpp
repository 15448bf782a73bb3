// The screen page: its sections in order, the selected zoom coming and going with the selection,
// the zoom list in place of the form, and the page without an open document.

#include "app/inspector/InspectorFixture.hpp"
#include "editor/ZoomEditor.hpp"
#include "inspector/AutoZoomSection.hpp"
#include "inspector/BackgroundSection.hpp"
#include "inspector/CursorSection.hpp"
#include "inspector/DeviceSection.hpp"
#include "inspector/FormatSection.hpp"
#include "inspector/Inspector.hpp"
#include "inspector/PerspectiveSection.hpp"
#include "inspector/ScreenInspector.hpp"
#include "inspector/SegmentedPicker.hpp"
#include "inspector/SelectedZoomSection.hpp"

#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>

namespace ostraline::test {
namespace {

// Checks the screen page through the widgets it exposes: a test gives a session a document, builds
// the page or the whole inspector over it, changes the session or uses a control, and reads back
// titles, texts, visibility or pixels. Session edits have to reach the page by themselves; the
// test without a document hands a project to the page directly. shownSectionTitles asks isHidden()
// and not isVisible(), because some tests never put the page in a window, and isVisible() would
// then be false for its sections. Later helpers draw the panel into one image for pixel checks and
// optional saving.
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
    const QStringList without{"Format",      "Recording", "Cut",        "Auto-zoom", "Device",
                              "Perspective", "Cursor",    "Background", "Export"};
    QStringList with = without;
    // Index 4 is the place right after "Auto-zoom" (index 3), so "Device" and what follows it move
    // down by one.
    with.insert(4, "Selected zoom");
    EXPECT_EQ(shownSectionTitles(page), without);

    session.setSelectedBeat(beat.id);
    // No refresh is called between the selection and this check: the page has to follow the
    // session on its own.
    EXPECT_EQ(shownSectionTitles(page), with);
    // The beat leaves the project (deleted, or replaced by regenerating): the section goes with it.
    session.editProject([&beat](Project& project) { project.camera.remove(beat.id); });
    EXPECT_EQ(shownSectionTitles(page), without);
}

TEST(ScreenInspector, FollowsTheDocumentAfterEveryWrite) {
    InspectorSession session;
    session.setDocument(inspectorDocument());
    ScreenInspector page(session);
    // Asserted, not expected, because the project is dereferenced below.
    ASSERT_TRUE(page.project());
    session.editProject([](Project& project) { project.canvas.tilt = {7, -3}; });
    EXPECT_EQ(page.project()->canvas.tilt.x, 7);
    // static_cast checks nothing at run time, so this relies on the title "Perspective" belonging
    // to a PerspectiveSection.
    auto* perspective = static_cast<PerspectiveSection*>(page.section("Perspective"));
    EXPECT_EQ(perspective->readout()->text(), "7\u00b0 / -3\u00b0");
}

TEST(ScreenInspector, TheZoomsRowOpensTheZoomListInPlaceOfTheSectionsUntilItsBackButton) {
    InspectorSession session;
    OstralineDocument document = inspectorDocument();
    document.project.camera.beats = {beatAt(1, 3), beatAt(8, 9)};
    session.setDocument(document);
    ScreenInspector page(session);
    // isVisible() is true only when a widget and its ancestors are shown, so this test needs a
    // real window, unlike the ones that compare titles.
    ASSERT_TRUE(showWindow(page));
    auto* autoZoom = static_cast<AutoZoomSection*>(page.section("Auto-zoom"));
    QTest::mouseClick(autoZoom->zoomsButton(), Qt::LeftButton);
    ASSERT_TRUE(page.showingZooms());
    // A QPointer turns null when its object is destroyed, which lets the test prove further down
    // that the list is gone and not merely hidden.
    QPointer<ZoomEditor> list = page.zoomList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->rows().size(), 2u);
    EXPECT_FALSE(page.section("Format")->isVisible());

    QTest::mouseClick(list->backButton(), Qt::LeftButton);
    EXPECT_FALSE(page.showingZooms());
    EXPECT_TRUE(page.section("Format")->isVisible());
    // A deferred delete waits for an event loop, and this test runs none, so the pending deletions
    // are sent by hand. Deleting the list directly inside the click would destroy the button that
    // is still handling it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull());
    EXPECT_EQ(shownSectionTitles(page), (QStringList{"Format", "Recording", "Cut", "Auto-zoom", "Device",
                                                     "Perspective", "Cursor", "Background", "Export"}));
}

TEST(ScreenInspector, WithoutADocumentEveryControlChangesNothingAndReportsNothing) {
    InspectorSession session;
    ScreenInspector page(session);
    Project shown = inspectorDocument().project;
    shown.canvas.contentMode = ContentMode::fill;
    shown.camera.beats = {beatAt(1, 3)};
    // The selected beat puts the Selected zoom section on the page, with its Depth, Ease in and
    // Ease out sliders, although the session itself holds no document.
    session.setSelectedBeat(shown.camera.beats[0].id);
    // With no document in the session there is nothing for the page to pick up, so the project to
    // show is passed in directly.
    page.refresh(shown);
    ASSERT_TRUE(showWindow(page, 330, 2000));
    QSignalSpy changes(&session, &EditorSession::documentChanged);

    int moved = 0;
    for (ContinuousSlider* slider : page.findChildren<ContinuousSlider*>()) {
        if (!slider->isVisible()) continue;
        // Aims at the end farther from the handle, so that the drag really moves it: a handle at
        // step 80 of 100 goes to 0.05, one at 50 of 100 goes to 0.95. QSlider::maximum() is named
        // with its class to get the integer range that sliderPosition() counts in.
        const double to = slider->sliderPosition() > slider->QSlider::maximum() / 2 ? 0.05 : 0.95;
        EXPECT_FALSE(dragSlider(*slider, to, 3).empty()) << slider->accessibleName().toStdString();
        ++moved;
    }
    // Across, Down, Depth, Ease in, Ease out, Tilt X, Tilt Y, Smoothing, Size.
    EXPECT_EQ(moved, 9);
    // The session's own operations (recording again, the file dialogs) are not the page's writes.
    const auto* recording = page.section("Recording");
    // Visibility and the enabled state are read just before each click, since an earlier click may
    // have changed them.
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled() || recording->isAncestorOf(button)) continue;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Changing a combo box from code does not emit activated(), which stands for a choice by the
    // user, so the signal is emitted directly.
    for (QComboBox* picker : page.findChildren<QComboBox*>())
        emit picker->activated(1);
    // The count shows that the controls did reach the session; without it the two checks below
    // would also pass if the clicks and drags had done nothing.
    EXPECT_GT(changes.count(), 0);
    EXPECT_FALSE(session.document());
    EXPECT_FALSE(session.lastError());
}

} // namespace
} // namespace ostraline::test

namespace ostraline::test {
namespace {

// The whole panel as it is drawn: the picker and the page's full height (beyond the scrolled view).
QImage grabPanel(Inspector& inspector) {
    // Let the layouts take the new content in.
    QCoreApplication::processEvents();
    // Events handled in the first round can queue further layout work, which this second round
    // takes in.
    QCoreApplication::processEvents();
    auto* scroll = inspector.findChild<QScrollArea*>();
    QWidget* content = scroll->widget();
    // The strip above the scroll area, from the panel's top edge down to where the scroll area
    // begins.
    const QImage top =
        inspector.grab(QRect(0, 0, inspector.width(), scroll->mapTo(&inspector, QPoint()).y())).toImage();
    // Grabbing the content widget, not the scroll area, also draws the part that is scrolled out
    // of view.
    const QImage page = content->grab().toImage();
    QImage panel(page.width(), top.height() + page.height(), QImage::Format_ARGB32);
    // The image is sized in device pixels; once the ratio is set, the painter works in logical
    // units. That is why the strip's height is divided by its ratio below: at ratio 2, a strip 80
    // pixels high puts the page at y = 40.
    panel.setDevicePixelRatio(page.devicePixelRatio());
    // A new QImage has undefined contents, so it is filled before anything is painted on it.
    panel.fill(inspector.palette().color(QPalette::Window));
    QPainter painter(&panel);
    painter.drawImage(QPoint(0, 0), top);
    painter.drawImage(QPointF(0, top.height() / top.devicePixelRatio()), page);
    return panel;
}

// Saves the image under $OSTRALINE_SCREENSHOTS when it is set, for a person to look at.
void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("OSTRALINE_SCREENSHOTS");
    if (folder.isEmpty()) return;
    // QImage::save() does not create directories, so the folder has to exist or this check fails.
    EXPECT_TRUE(image.save(folder + "/" + name + ".png")) << name.toStdString();
}

TEST(ScreenInspector, ThePanelInFitAndInFillWithADeviceAndATilt) {
    InspectorSession session;
    OstralineDocument document = inspectorDocument({1920, 1080}, 95.4);
    document.project.camera.beats = {beatAt(12.5, 14), beatAt(30, 33)};
    document.project.canvas.contentMode = ContentMode::fit;
    session.setDocument(document);
    Inspector inspector(session);
    // The narrowest the editor makes the panel.
    ASSERT_TRUE(showWindow(inspector, 300, 1000));
    auto* scroll = inspector.findChild<QScrollArea*>();

    QImage fit = grabPanel(inspector);
    keep(fit, "inspector-fit");
    // The page is laid out to the panel's width: nothing runs off to the right.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    auto* background = static_cast<BackgroundSection*>(inspector.screenPage()->section("Background"));
    QWidget* root = scroll->widget();
    const int top = scroll->mapTo(&inspector, QPoint()).y();
    // Maps a point of a tile to the scrolled content, moves it down by the strip that grabPanel()
    // puts on top, and scales it to device pixels. At ratio 2 with a strip of 40, a point at (30,
    // 500) in the content is read at (60, 1080).
    const auto tilePixel = [&](const QImage& panel, const QString& name, QPoint at) {
        const QPoint inPanel = background->tile(name)->mapTo(root, at) + QPoint(0, top);
        return panel.pixelColor(inPanel * panel.devicePixelRatio());
    };
    EXPECT_EQ(tilePixel(fit, "Ink", {15, 15}), QColor(0x16, 0x1B, 0x33));

    session.editProject([](Project& project) {
        project.canvas.contentMode = ContentMode::fill;
        project.canvas.contentAnchor = {0.3, 0.65};
        project.canvas.deviceFrame = DeviceFrame::iPhonePro();
        project.canvas.tilt = {12, -8};
    });
    // Selecting a beat adds its section to the page, one of the reasons why the second image has
    // to be taller than the first.
    session.setSelectedBeat(session.document()->project.camera.beats[0].id);
    QImage fill = grabPanel(inspector);
    keep(fill, "inspector-fill-device-tilt");
    EXPECT_GT(fill.height(), fit.height());
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    // The letterbox note is drawn in orange.
    auto* device = static_cast<DeviceSection*>(inspector.screenPage()->section("Device"));
    const QImage note = device->letterboxText()->grab().toImage();
    bool orange = false;
    for (int y = 0; y < note.height() && !orange; ++y)
        for (int x = 0; x < note.width() && !orange; ++x) {
            const QColor c = note.pixelColor(x, y);
            // Smoothed text edges blend with the background, so a range is accepted and one
            // matching pixel is enough: (255, 140, 0) passes, while a light grey such as (220,
            // 220, 220) fails on green.
            orange = c.red() > 200 && c.green() > 100 && c.green() < 180 && c.blue() < 60;
        }
    EXPECT_TRUE(orange);
}

} // namespace
} // namespace ostraline::test
