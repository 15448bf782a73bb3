/*
 * Ties controls to AudioSettings fields through member pointers, with both gains running from 0 to
 * 2, ducking from 0 to 1, and normalising bound without a range.
 */
#include "inspector/MixSection.hpp"

namespace ostraline {

MixSection::MixSection(EditorSession& session, QWidget* parent)
    : AudioSection(QStringLiteral("Mix"), session, parent) {
    slider(QStringLiteral("Voice level"), &AudioSettings::voiceGain, 0, 2);
    slider(QStringLiteral("System level"), &AudioSettings::systemGain, 0, 2);
    slider(QStringLiteral("Duck system"), &AudioSettings::ducking, 0, 1);
    addNote(QStringLiteral("How far system audio drops while you are speaking."));
    bind(QStringLiteral("Normalise"), &AudioSettings::normalize);
}

} // namespace ostraline
