#pragma once
// The audio page's "Clicks" section: a soft tick at each recorded button press, and its level
// (only while ticks are on). The toggle is disabled for a recording without click telemetry; it
// still shows a stored setting, and the level row follows that setting.
//
// GUI thread.

#include "inspector/AudioSection.hpp"

namespace ostraline {

class ClicksSection : public AudioSection {
    Q_OBJECT
public:
    explicit ClicksSection(EditorSession& session, QWidget* parent = nullptr);

    // "A soft tick at each of your 12 real clicks", or the text for a recording without clicks.
    static QString clickHelp(int clickCount);

protected:
    void showRows() override;

private:
    QCheckBox* clickSounds_;
    ContinuousSlider* tickLevel_;
};

} // namespace ostraline
