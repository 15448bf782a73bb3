#pragma once
// The audio page's "Voice" section: the "Enhance" toggle and, only while it is on, the amounts of
// noise reduction, presence and levelling (left out, not disabled, while off; their values stay).
//
// GUI thread.

#include "inspector/AudioSection.hpp"

namespace ostraline {

class VoiceSection : public AudioSection {
    Q_OBJECT
public:
    explicit VoiceSection(EditorSession& session, QWidget* parent = nullptr);

protected:
    void showRows() override;

private:
    std::vector<ContinuousSlider*> amounts_;
};

} // namespace ostraline
