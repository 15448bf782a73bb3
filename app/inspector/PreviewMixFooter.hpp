#pragma once
// The last section of the audio page, without a title: while the processed preview mix renders,
// its progress; otherwise a note that playback plays that mix. It follows the session itself.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"

namespace ostraline {

class BusyIndicator;
class EditorSession;
class SymbolLabel;

class PreviewMixFooter : public InspectorSection {
    Q_OBJECT
public:
    explicit PreviewMixFooter(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    bool showsProgress() const;

private:
    void showSession();

    EditorSession& session_;
    BusyIndicator* rendering_;
    SymbolLabel* note_;
};

} // namespace ostraline
