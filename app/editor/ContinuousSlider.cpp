/*
 * Maps a range of real numbers onto the whole-number positions of a QSlider. The exact value lives
 * in value_, and the base slider's position is only its rounded picture, so value() returns what
 * setValue() was given, within the range. User actions go the other way, from position to value_,
 * and are then reported.
 */
#include "editor/ContinuousSlider.hpp"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace ostraline {

ContinuousSlider::ContinuousSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
    QSlider::setRange(0, resolution);
    setSingleStep(resolution / 100);
    setPageStep(resolution / 10);
    // actionTriggered comes before the slider applies the action; its position is already the new one.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int) {
        value_ = toValue(sliderPosition());
        emit valueMoved(value_);
    });
}

void ContinuousSlider::setRange(double minimum, double maximum) {
    if (!std::isfinite(minimum)) minimum = 0;
    // Tested against the already corrected minimum, so maximum_ is never below minimum_, as
    // std::clamp requires in setValue().
    if (!(maximum >= minimum) || !std::isfinite(maximum)) maximum = minimum;
    minimum_ = minimum;
    maximum_ = maximum;
    // Brings the value into the new range: 0.8 becomes 0.5 under 0 to 0.5, and widening the range
    // later does not bring 0.8 back.
    setValue(value_);
}

void ContinuousSlider::setValue(double value) {
    value_ = std::isfinite(value) ? std::clamp(value, minimum_, maximum_) : minimum_;
    const QSignalBlocker quiet(this);
    QSlider::setValue(toPosition(value_));
}

double ContinuousSlider::value() const {
    return value_;
}

double ContinuousSlider::toValue(int position) const {
    return minimum_ + (maximum_ - minimum_) * (static_cast<double>(position) / resolution);
}

int ContinuousSlider::toPosition(double value) const {
    // A range of a single value would otherwise divide by zero. In a range of 1 to 3, 1.5 lands on
    // position 25000.
    if (!(maximum_ > minimum_)) return 0;
    return static_cast<int>(std::lround((value - minimum_) / (maximum_ - minimum_) * resolution));
}

} // namespace ostraline
