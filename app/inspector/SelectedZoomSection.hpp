#pragma once
// "Selected zoom": the depth and the two ease times of the zoom beat selected on the rail, the
// preview or the zoom list, its stored times, and "Delete Zoom". The section is on the page only while
// the session's selected beat is a beat of the project shown. A slider writes the beat as shown with
// its one field changed, which marks it as edited by hand; showing the section writes nothing.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"
#include "model/ZoomBeat.hpp"

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ostraline {

class ContinuousSlider;
class EditorSession;

class SelectedZoomSection : public InspectorSection {
    Q_OBJECT
public:
    explicit SelectedZoomSection(EditorSession& session, QWidget* parent = nullptr);

    // Shows the selected beat, or leaves the section out when the project has none with its id.
    void refresh(const Project& project) override;

    // The first beat of the project, in stored order, whose id is `selected`; none without one.
    static std::optional<ZoomBeat> selectedBeat(const Project& project, const std::optional<Uuid>& selected);
    // "12.50s – 14.00s".
    static QString timing(const ZoomBeat& beat);

    // The beat shown; none while the section is left out.
    const std::optional<ZoomBeat>& beat() const { return beat_; }
    ContinuousSlider* depthSlider() const { return depth_; }
    ContinuousSlider* easeInSlider() const { return easeIn_; }
    ContinuousSlider* easeOutSlider() const { return easeOut_; }
    QLabel* timingText() const { return timing_; }
    QPushButton* deleteButton() const { return delete_; }

private:
    void write(const std::function<void(ZoomBeat&)>& change);

    EditorSession& session_;
    std::optional<ZoomBeat> beat_;
    ContinuousSlider* depth_;
    ContinuousSlider* easeIn_;
    ContinuousSlider* easeOut_;
    QLabel* timing_;
    QPushButton* delete_;
};

} // namespace ostraline
