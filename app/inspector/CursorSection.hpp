#pragma once
// "Cursor": the pointer's smoothing and size. Every value a slider reports is written, then the
// session's pointer path is rebuilt (also without a document), so the preview draws the new pointer.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"

namespace ostraline {

class ContinuousSlider;
class EditorSession;

class CursorSection : public InspectorSection {
    Q_OBJECT
public:
    explicit CursorSection(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    ContinuousSlider* smoothingSlider() const { return smoothing_; }
    ContinuousSlider* sizeSlider() const { return size_; }

private:
    EditorSession& session_;
    ContinuousSlider* smoothing_;
    ContinuousSlider* size_;
};

} // namespace ostraline
