#pragma once
// The audio page's "Mix" section: the levels of the voice and the system audio (1 leaves a level
// as it is, 2 doubles it, 0 silences it), how far system audio ducks under the voice, and
// loudness normalisation. Every row is always there.
//
// GUI thread.

#include "inspector/AudioSection.hpp"

namespace ostraline {

class MixSection : public AudioSection {
    Q_OBJECT
public:
    explicit MixSection(EditorSession& session, QWidget* parent = nullptr);
};

} // namespace ostraline
