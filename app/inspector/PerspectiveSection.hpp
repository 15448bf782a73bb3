#pragma once
// "Perspective": the two angles in degrees by which the framed recording is tilted, with a readout
// and "Reset". Each slider writes its own angle and keeps the other as shown. Writes need no
// refresh step.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"

class QLabel;
class QPushButton;

namespace ostraline {

class ContinuousSlider;
class EditorSession;

class PerspectiveSection : public InspectorSection {
    Q_OBJECT
public:
    explicit PerspectiveSection(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    // "12° / -3°": each angle rounded to a whole degree, a value that rounds to zero keeping its sign.
    static QString tiltReadout(Tilt tilt);
    static constexpr double limit = 25;

    ContinuousSlider* xSlider() const { return x_; }
    ContinuousSlider* ySlider() const { return y_; }
    QLabel* readout() const { return readout_; }
    QPushButton* resetButton() const { return reset_; }

private:
    void writeTilt(Tilt tilt);

    EditorSession& session_;
    Tilt shown_;
    ContinuousSlider* x_;
    ContinuousSlider* y_;
    QLabel* readout_;
    QPushButton* reset_;
};

} // namespace ostraline
