#pragma once
// The screen page of the inspector: every setting of the look of the video, as a vertical list of
// sections (format, recording, cut, auto-zoom, the selected zoom, device, perspective, cursor,
// background, export), or the zoom list in their place while it is open. It shows the stored project
// of the session's open document (source time) and follows the document and the selected beat; the
// sections write through the session's edit path on user actions only.
//
// GUI thread.

#include "model/Project.hpp"

#include <QColor>
#include <QWidget>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ostraline {

class EditorSession;
class InspectorSection;
class ZoomEditor;

class ScreenInspector : public QWidget {
    Q_OBJECT
public:
    explicit ScreenInspector(EditorSession& session, QWidget* parent = nullptr);

    // Shows `project` in every section; writes nothing. The page calls it itself whenever the
    // session's document or selected beat changes (with a document open).
    void refresh(const Project& project);
    // The project shown; none before the first refresh.
    const std::optional<Project>& project() const { return project_; }

    // While true the zoom list replaces the sections; its back button sets it false.
    bool showingZooms() const { return showingZooms_; }
    void setShowingZooms(bool showing);
    // The zoom list while it is shown.
    ZoomEditor* zoomList() const { return zoomList_; }

    // The sections in page order, the selected zoom among them also while it is left out.
    const std::vector<InspectorSection*>& sections() const { return sections_; }
    // The section with this title, or none.
    InspectorSection* section(const QString& title) const;

private:
    void addSection(InspectorSection* section);
    void refreshFromSession();

    EditorSession& session_;
    std::optional<Project> project_;
    QStackedWidget* stack_;
    QScrollArea* form_;
    QVBoxLayout* list_;
    std::vector<InspectorSection*> sections_;
    bool showingZooms_ = false;
    ZoomEditor* zoomList_ = nullptr;
};

} // namespace ostraline
