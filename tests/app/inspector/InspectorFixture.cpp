/*
 * Builds the document and zoom beats that inspector tests start from, and drives and reads widgets
 * as a user would, by exposing a window, dragging a slider and listing label texts. The drag takes
 * its mouse positions from the slider's laid-out geometry, so the window has to be shown before
 * it. No state outlives a call: the drag drops its signal connection before it returns.
 */
#include "app/inspector/InspectorFixture.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>

namespace ostraline::test {

OstralineDocument inspectorDocument(Size size, double duration) {
    Recording recording(Url::fromFilePath("/nonexistent/take.mov"), size, 60, duration, {});
    Project project(Uuid(), "Untitled", recording, Project::standardCanvas(), Project::standardCamera(),
                    Project::standardCursor(), std::nullopt, Project::standardAudio(), std::nullopt, {});
    return OstralineDocument(std::move(project), {});
}

ZoomBeat beatAt(double start, double end, bool generated) {
    ZoomBeat beat;
    beat.start = start;
    beat.end = end;
    beat.center = {0.3, 0.7};
    beat.scale = 1.8;
    beat.rampIn = 0.4;
    beat.rampOut = 0.6;
    beat.isGenerated = generated;
    return beat;
}

bool isShownIn(const QWidget& widget, const QWidget& root) {
    // isHidden() speaks for one widget and not for its ancestors, so each parent below root is
    // asked in turn. root itself is not asked, which lets a page that was never shown be checked.
    for (const QWidget* w = &widget; w && w != &root; w = w->parentWidget())
        if (w->isHidden()) return false;
    return true;
}

std::vector<double> dragSlider(ContinuousSlider& slider, double to, int steps) {
    std::vector<double> reported;
    const auto connection = QObject::connect(&slider, &ContinuousSlider::valueMoved,
                                             [&reported](double value) { reported.push_back(value); });
    // initFrom() fills in just the general widget state; the slider's own fields must be copied
    // too, or the style would place the handle for some other value. QSlider:: selects the integer
    // range and value that the style works with.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.QSlider::minimum();
    option.maximum = slider.QSlider::maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.QSlider::value();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    const QRect handle =
        slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
    const QRect groove =
        slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
    const QPoint start = handle.center();
    // The handle's centre can travel the groove's width less one handle. With a groove 200 wide at
    // 0 and a handle 20 wide, span is 180 and `to` = 0.5 gives x = 10 + 90 = 100.
    const int span = groove.width() - handle.width();
    const QPoint end(groove.left() + handle.width() / 2 + static_cast<int>(std::lround(to * span)),
                     start.y());

    QTest::mousePress(&slider, Qt::LeftButton, {}, start);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps rounding errors from adding up, and the last step
        // lands exactly on end.
        const QPoint at = start + (end - start) * i / steps;
        // A move names no changed button, just the left one as held. sendEvent() delivers it
        // before returning, so values are reported in the order of the moves.
        QMouseEvent move(QEvent::MouseMove, at, slider.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&slider, &move);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, end);
    QObject::disconnect(connection);
    return reported;
}

bool showWindow(QWidget& widget, int width, int height) {
    widget.resize(width, height);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

QStringList visibleLabelTexts(const QWidget& root) {
    std::vector<QLabel*> labels;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (isShownIn(*label, root) && !label->text().isEmpty()) labels.push_back(label);
    // y is mapped to root because a label's own y() is relative to its parent. The stable sort
    // leaves labels at the same height in findChildren() order.
    std::stable_sort(labels.begin(), labels.end(), [&root](QLabel* a, QLabel* b) {
        return a->mapTo(&root, QPoint()).y() < b->mapTo(&root, QPoint()).y();
    });
    QStringList texts;
    for (QLabel* label : labels)
        texts << label->text();
    return texts;
}

} // namespace ostraline::test
