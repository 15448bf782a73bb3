/*
 * Shows one of two rows, chosen by whether the session is rendering the audio preview. The
 * session's signal and refresh() both lead to showSession(), which asks the session afresh.
 */
#include "inspector/PreviewMixFooter.hpp"

#include "inspector/BusyIndicator.hpp"
#include "inspector/SymbolLabel.hpp"
#include "session/EditorSession.hpp"

namespace ostraline {

PreviewMixFooter::PreviewMixFooter(EditorSession& session, QWidget* parent)
    : InspectorSection(QString(), parent)
    , session_(session)
    , rendering_(new BusyIndicator(QStringLiteral("Rendering preview mix…"), this))
    , note_(new SymbolLabel(QStringLiteral("audio-x-generic"), SymbolLabel::Kind::note, this)) {
    note_->setText(QStringLiteral("Playback plays the processed mix, so what you hear is the export."));
    addRow(rendering_);
    addRow(note_);
    connect(&session_, &EditorSession::isRenderingAudioPreviewChanged, this, &PreviewMixFooter::showSession);
    // The signal tells only of later changes; this picks the row for a render already under way.
    showSession();
}

void PreviewMixFooter::refresh(const Project&) {
    showSession();
}

void PreviewMixFooter::showSession() {
    const bool rendering = session_.isRenderingAudioPreview();
    setRowShown(rendering_, rendering);
    setRowShown(note_, !rendering);
}

bool PreviewMixFooter::showsProgress() const {
    // isHidden() looks at the row's own state; isVisible() would also be false while a parent is
    // not shown.
    return !rendering_->isHidden();
}

} // namespace ostraline
