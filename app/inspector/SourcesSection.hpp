#pragma once
// The audio page's "Sources" section: why the recording may lack sound (an orange warning, only
// when there is one) and which sources were asked for beside the audio tracks the file holds. It has
// no control; it follows the session's document and track count itself.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"

class QLabel;

namespace ostraline {

class EditorSession;
class SymbolLabel;

class SourcesSection : public InspectorSection {
    Q_OBJECT
public:
    explicit SourcesSection(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    const SymbolLabel* warning() const { return warning_; }
    const QLabel* summary() const { return summary_; }

private:
    void showSession();

    EditorSession& session_;
    SymbolLabel* warning_;
    QLabel* summary_;
};

} // namespace ostraline
