/*
 * Edits the tilt as a pair although a slider moves one angle. Sliders and Reset go through
 * writeTilt(), which stores the pair in the project; refresh() brings the stored pair back into
 * shown_ and the controls.
 */
#include "inspector/PerspectiveSection.hpp"

#include "editor/ContinuousSlider.hpp"
#include "inspector/InspectorStyle.hpp"
#include "session/EditorSession.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ostraline {

QString PerspectiveSection::tiltReadout(Tilt tilt) {
    return QString::asprintf("%.0f\u00b0 / %.0f\u00b0", tilt.x, tilt.y);
}

PerspectiveSection::PerspectiveSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Perspective"), parent)
    , session_(session) {
    // The other angle is read from shown_ when the slider moves: X dragged to 10 while Y shows -3
    // writes {10, -3}.
    x_ = addSlider(QStringLiteral("Tilt X"), -limit, limit, [this](double x) { writeTilt({x, shown_.y}); });
    y_ = addSlider(QStringLiteral("Tilt Y"), -limit, limit, [this](double y) { writeTilt({shown_.x, y}); });

    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    readout_ = inspectorStyle::readout(row);
    layout->addWidget(readout_);
    layout->addStretch(1);
    reset_ = new QPushButton(QStringLiteral("Reset"), row);
    layout->addWidget(reset_);
    addRow(row);
    connect(reset_, &QPushButton::clicked, this, [this] { writeTilt({0, 0}); });
}

void PerspectiveSection::writeTilt(Tilt tilt) {
    session_.editProject([tilt](Project& project) { project.canvas.tilt = tilt; });
}

void PerspectiveSection::refresh(const Project& project) {
    shown_ = project.canvas.tilt;
    x_->setValue(shown_.x);
    y_->setValue(shown_.y);
    readout_->setText(tiltReadout(shown_));
    // Compares the exact angles, not the rounded readout: a tilt of 0.4 reads as 0° but can still
    // be reset.
    reset_->setEnabled(!(shown_.x == 0 && shown_.y == 0));
}

} // namespace ostraline
