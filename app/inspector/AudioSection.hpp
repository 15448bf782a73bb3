#pragma once
// A section of the audio page whose rows are bound to the project's audio settings: a toggle or
// slider shows one field of the settings the page shows and, when the user changes it, the shown
// settings with that one field changed replace the open document's (skipped without a document),
// then playback is reloaded with a fresh mix (asked for also without a document). Nothing else
// writes the document. The rows a setting shows or hides follow it in showRows().
//
// GUI thread.

#include "inspector/InspectorSection.hpp"
#include "model/AudioSettings.hpp"

#include <functional>
#include <vector>

class QCheckBox;

namespace ostraline {

class ContinuousSlider;
class EditorSession;

class AudioSection : public InspectorSection {
    Q_OBJECT
public:
    AudioSection(const QString& title, EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

protected:
    EditorSession& session() const { return session_; }
    const AudioSettings& shown() const { return shown_; }

    // A toggle row across the width for a Boolean field.
    QCheckBox* bind(const QString& title, bool AudioSettings::*field);
    // A labelled slider row over minimum … maximum for a double field: every movement writes.
    ContinuousSlider* slider(const QString& title, double AudioSettings::*field, double minimum,
                             double maximum);

    // Shows or leaves out the rows that depend on the shown settings (or the session).
    virtual void showRows() {}

private:
    void show(const AudioSettings& settings);
    void write(const std::function<void(AudioSettings&)>& change);

    EditorSession& session_;
    AudioSettings shown_;
    std::vector<std::function<void()>> refreshers_;
};

} // namespace ostraline
