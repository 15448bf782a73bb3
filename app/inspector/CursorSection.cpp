/*
 * Connects two sliders to the project's cursor settings. Each reported value is first written to
 * the project and then the pointer path is rebuilt, in that order so that the rebuild can use the
 * new value; a refresh copies the stored values back.
 */
#include "inspector/CursorSection.hpp"

#include "editor/ContinuousSlider.hpp"
#include "session/EditorSession.hpp"

namespace ostraline {

CursorSection::CursorSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Cursor"), parent)
    , session_(session) {
    smoothing_ = addSlider(QStringLiteral("Smoothing"), 0, 1, [this](double value) {
        session_.editProject([value](Project& project) { project.cursor.smoothing = value; });
        session_.rebuildCursor();
    });
    size_ = addSlider(QStringLiteral("Size"), 0.5, 2.5, [this](double value) {
        session_.editProject([value](Project& project) { project.cursor.scale = value; });
        session_.rebuildCursor();
    });
}

void CursorSection::refresh(const Project& project) {
    smoothing_->setValue(project.cursor.smoothing);
    size_->setValue(project.cursor.scale);
}

} // namespace ostraline
