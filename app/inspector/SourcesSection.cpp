/*
 * Shows a warning and a summary that the session supplies. refresh() and the two session signals
 * all lead to showSession(), which reads both texts again, so the section keeps no copy of its own
 * to fall out of step.
 */
#include "inspector/SourcesSection.hpp"

#include "inspector/InspectorStyle.hpp"
#include "inspector/SymbolLabel.hpp"
#include "session/EditorSession.hpp"

#include <QLabel>

namespace ostraline {

SourcesSection::SourcesSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Sources"), parent)
    , session_(session)
    , warning_(new SymbolLabel(QStringLiteral("microphone-disabled"), SymbolLabel::Kind::warning, this))
    , summary_(inspectorStyle::readout(this)) {
    summary_->setWordWrap(true);
    addRow(warning_);
    addRow(summary_);
    connect(&session_, &EditorSession::documentChanged, this, &SourcesSection::showSession);
    connect(&session_, &EditorSession::audioTrackCountChanged, this, &SourcesSection::showSession);
    showSession();
}

void SourcesSection::refresh(const Project&) {
    // Both texts are the session's, read afresh.
    showSession();
}

void SourcesSection::showSession() {
    const std::optional<QString> warning = session_.audioWarning();
    warning_->setText(warning.value_or(QString()));
    // The row depends on whether there is a warning, not on its text; without one the old text is
    // cleared and the row hidden.
    setRowShown(warning_, warning.has_value());
    summary_->setText(session_.audioTrackSummary());
}

} // namespace ostraline
