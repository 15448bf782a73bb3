/*
 * Builds the voice toggle and its three sliders, each tied to a field of AudioSettings, and shows
 * the sliders only when the toggle's field is set.
 */
#include "inspector/VoiceSection.hpp"

#include "editor/ContinuousSlider.hpp"

#include <QCheckBox>

namespace ostraline {

VoiceSection::VoiceSection(EditorSession& session, QWidget* parent)
    : AudioSection(QStringLiteral("Voice"), session, parent) {
    bind(QStringLiteral("Enhance"), &AudioSettings::enhanceVoice)
        ->setToolTip(QStringLiteral("High-pass, de-noise, presence lift and levelling on the microphone"));
    amounts_ = {slider(QStringLiteral("Noise"), &AudioSettings::noiseReduction, 0, 1),
                slider(QStringLiteral("Presence"), &AudioSettings::presence, 0, 1),
                slider(QStringLiteral("Levelling"), &AudioSettings::compression, 0, 1)};
    // amounts_ must be filled first: showRows() walks it, and an empty list would leave the
    // sliders' visibility untouched.
    showRows();
}

void VoiceSection::showRows() {
    for (ContinuousSlider* amount : amounts_)
        setRowShown(amount, shown().enhanceVoice);
}

} // namespace ostraline
