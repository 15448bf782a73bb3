#pragma once
// The audio page of the side panel: where the recording's sound comes from and every audio setting
// of the project, in the sections "Sources", "Voice", "Mix", "Clicks", "Music", "Trim silence" and
// "Captions", then an untitled footer on what playback plays. Every section is always there; rows
// inside them come and go with the settings. It shows the stored project of the session's open
// document (source time) and follows the document itself; its sections write through the session
// on user actions only.
//
// GUI thread.

#include "model/Project.hpp"

#include <QWidget>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace ostraline {

class EditorSession;
class InspectorSection;

class AudioInspector : public QWidget {
    Q_OBJECT
public:
    explicit AudioInspector(EditorSession& session, QWidget* parent = nullptr);

    // Shows `project` in every section; writes nothing. The page calls it itself whenever the
    // session's document changes (with a document open).
    void refresh(const Project& project);
    // The project shown; none before the first refresh.
    const std::optional<Project>& project() const { return project_; }

    // The sections in page order, the footer last.
    const std::vector<InspectorSection*>& sections() const { return sections_; }

private:
    void addSection(InspectorSection* section);
    void refreshFromSession();

    EditorSession& session_;
    std::optional<Project> project_;
    QVBoxLayout* list_;
    std::vector<InspectorSection*> sections_;
};

} // namespace ostraline
