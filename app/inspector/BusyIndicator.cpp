/*
 * Shows that work is going on by turning an arc next to a label, with the widget's own visibility
 * driving the motion. Being shown starts a repeating timer, each timeout advances the spinner by
 * one step and asks for a repaint, and being hidden stops the timer.
 */
#include "inspector/BusyIndicator.hpp"

#include "inspector/InspectorStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ostraline {

class BusyIndicator::Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(14, 14);
    }

    void advance() {
        // Twelve steps of 30 degrees make a full turn, so at the 80 ms interval set below one turn
        // takes about 0.96 s; the remainder keeps the angle between 0 and 330.
        angle_ = (angle_ + 30) % 360;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(inspectorStyle::secondaryText(*this), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The 2-pixel pen reaches 1 pixel beyond its path, so the inset keeps the stroke inside
        // the 14-pixel square.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        // Qt's angles are sixteenths of a degree, counter-clockwise: turn clockwise.
        painter.drawArc(box, -angle_ * 16, 270 * 16);
    }

private:
    int angle_ = 0;
};

BusyIndicator::BusyIndicator(const QString& text, QWidget* parent)
    : QWidget(parent)
    , spinner_(new Spinner(this))
    , text_(new QLabel(text, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    text_->setFont(inspectorStyle::captionFont(text_->font()));
    layout->addWidget(spinner_);
    layout->addWidget(text_, 1);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] { spinner_->advance(); });
}

QString BusyIndicator::text() const {
    return text_->text();
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

} // namespace ostraline
