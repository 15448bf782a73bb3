/*
 * Paints a round symbol from a look fixed at construction, with a looping animation that drives
 * its opacity. An animation step stores the opacity in phase_ and asks for a repaint, which
 * paintEvent() then uses. The animation is started on show and stopped on hide, so a hidden symbol
 * does not keep asking for repaints.
 */
#include "editor/RecordSymbol.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace ostraline {

RecordSymbol::RecordSymbol(Look look, QWidget* parent)
    : QWidget(parent)
    , look_(look) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // One breath a second: the symbol fades to 45 % and back.
    pulse_.setStartValue(1.0);
    pulse_.setKeyValueAt(0.5, 0.45);
    pulse_.setEndValue(1.0);
    pulse_.setDuration(1000);
    pulse_.setLoopCount(-1);
    // The curve bends the loop as a whole, and its midpoint stays at one half, so 0.45 is reached
    // after 500 ms.
    pulse_.setEasingCurve(QEasingCurve::InOutSine);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        phase_ = value.toDouble();
        update();
    });
}

QSize RecordSymbol::sizeHint() const {
    // The larger of the two, so neither is clipped: a symbol of 52 on a backdrop of 108 asks for
    // 108 × 108.
    const int side = std::max(look_.size, look_.backdrop);
    return {side, side};
}

bool RecordSymbol::isPulsing() const {
    return pulse_.state() == QAbstractAnimation::Running;
}

void RecordSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(Qt::NoPen);
    if (look_.backdrop > 0) {
        QColor wash = look_.colour;
        wash.setAlphaF(static_cast<float>(look_.backdropOpacity));
        painter.setBrush(wash);
        painter.drawEllipse(centre, look_.backdrop / 2.0, look_.backdrop / 2.0);
    }

    // Set after the backdrop is drawn, so only the symbol fades.
    painter.setOpacity(look_.pulses ? phase_ : 1.0);
    // A light ring (a twelfth of the side) around a disc of half the side.
    const double outer = look_.size / 2.0;
    const double stroke = std::max(1.5, look_.size / 24.0);
    if (look_.filled) {
        // A disc with a clear ring cut out around its centre dot.
        QPainterPath path;
        // With odd-even filling, the area inside one or three circles is painted and the area
        // inside two stays clear. For a side of 52 that is a disc of radius 13, a gap up to about
        // 16.1 and a ring out to 26.
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(centre, outer, outer);
        path.addEllipse(centre, outer * 0.62, outer * 0.62);
        path.addEllipse(centre, outer * 0.5, outer * 0.5);
        painter.setBrush(look_.colour);
        painter.drawPath(path);
    } else {
        painter.setPen(QPen(look_.colour, stroke));
        painter.setBrush(Qt::NoBrush);
        // The pen straddles the circle, so half its width comes off the radius to keep the outer
        // edge within the side.
        painter.drawEllipse(centre, outer - stroke / 2, outer - stroke / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look_.colour);
        painter.drawEllipse(centre, outer * 0.5, outer * 0.5);
    }
}

void RecordSymbol::showEvent(QShowEvent* event) {
    if (look_.pulses) pulse_.start();
    QWidget::showEvent(event);
}

void RecordSymbol::hideEvent(QHideEvent* event) {
    pulse_.stop();
    // The next showing starts at full opacity, not where the fade stopped.
    phase_ = 1;
    QWidget::hideEvent(event);
}

} // namespace ostraline
