/*
 * Ties the tick controls to two things: the session's click count decides whether the toggle can
 * be used and what its tooltip says, and the stored setting decides whether the level row appears.
 * Both are read again on each document change.
 */
#include "inspector/ClicksSection.hpp"

#include "editor/ContinuousSlider.hpp"
#include "session/EditorSession.hpp"

#include <QCheckBox>

namespace ostraline {

QString ClicksSection::clickHelp(int clickCount) {
    if (clickCount > 0)
        return QStringLiteral("A soft tick at each of your %1 real clicks")
            .arg(static_cast<qlonglong>(clickCount));
    return QStringLiteral("No click telemetry in this recording");
}

ClicksSection::ClicksSection(EditorSession& session, QWidget* parent)
    : AudioSection(QStringLiteral("Clicks"), session, parent)
    , clickSounds_(bind(QStringLiteral("Click sounds"), &AudioSettings::clickSounds))
    , tickLevel_(slider(QStringLiteral("Tick level"), &AudioSettings::clickGain, 0, 1)) {
    // The click count comes from the document's telemetry.
    connect(&session, &EditorSession::documentChanged, this, &ClicksSection::showRows);
    // Needs both controls, which the initialiser list has made by now.
    showRows();
}

void ClicksSection::showRows() {
    const int clicks = session().clickCount();
    clickSounds_->setEnabled(clicks > 0);
    clickSounds_->setToolTip(clickHelp(clicks));
    // Follows the setting and not the count, so a recording with 0 clicks can still show the
    // level.
    setRowShown(tickLevel_, shown().clickSounds);
}

} // namespace ostraline
