#pragma once
// "Format": the output shape, whether the recording fills it (cropped) or is shown whole, and, while
// it fills, where the crop sits while the camera is idle. Writes need no refresh step: the preview
// composites the current project on every frame.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"
#include "model/Geometry.hpp"

class QComboBox;
class QLabel;
class QPushButton;

namespace ostraline {

class ContinuousSlider;
class EditorSession;
class SegmentedPicker;

class FormatSection : public InspectorSection {
    Q_OBJECT
public:
    explicit FormatSection(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    // "25% across, 80% down" for (0.25, 0.8).
    static QString anchorReadout(Point anchor);

    QComboBox* shapePicker() const { return shape_; }
    SegmentedPicker* framingPicker() const { return framing_; }
    ContinuousSlider* acrossSlider() const { return across_; }
    ContinuousSlider* downSlider() const { return down_; }
    QPushButton* centreButton() const { return centre_; }

private:
    void writeAnchor(Point anchor);

    EditorSession& session_;
    Point shownAnchor_{0.5, 0.5};
    QComboBox* shape_;
    SegmentedPicker* framing_;
    QLabel* framingNote_;
    ContinuousSlider* across_;
    ContinuousSlider* down_;
    QWidget* anchorRow_;
    QLabel* anchorReadout_;
    QPushButton* centre_;
    QLabel* anchorNote_;
};

} // namespace ostraline
