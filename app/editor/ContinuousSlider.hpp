#pragma once
// A horizontal slider over a range of real numbers, without steps: the editor's one slider type for
// continuous values. setValue() and setRange() never report; valueMoved() reports each change the
// user makes (dragging the knob, clicking the groove, the keys), with the new value.
//
// GUI thread.

#include <QSlider>

namespace ostraline {

class ContinuousSlider : public QSlider {
    Q_OBJECT
public:
    explicit ContinuousSlider(QWidget* parent = nullptr);

    // An empty or reversed range is taken as the single value `minimum`.
    void setRange(double minimum, double maximum);
    void setValue(double value);
    double value() const;
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }

signals:
    void valueMoved(double value);

private:
    double toValue(int position) const;
    int toPosition(double value) const;

    // The slider's positions: fine enough that a pixel of any screen is several of them.
    static constexpr int resolution = 100000;

    double minimum_ = 0;
    double maximum_ = 1;
    double value_ = 0;
};

} // namespace ostraline
