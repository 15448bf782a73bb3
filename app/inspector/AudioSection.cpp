/*
 * Binds controls to fields of the audio settings through pointers to members. Each bound row
 * leaves a function in refreshers_ that copies its field from shown_ into the control; show()
 * replaces shown_, runs them all and then lets showRows() adapt the rows. A user's change takes
 * the other way, through write(), and comes back through show().
 */
#include "inspector/AudioSection.hpp"

#include "editor/ContinuousSlider.hpp"
#include "session/EditorSession.hpp"

#include <QCheckBox>
#include <QSignalBlocker>

namespace ostraline {

AudioSection::AudioSection(const QString& title, EditorSession& session, QWidget* parent)
    : InspectorSection(title, parent)
    , session_(session) {}

void AudioSection::refresh(const Project& project) {
    show(project.audio);
}

QCheckBox* AudioSection::bind(const QString& title, bool AudioSettings::*field) {
    auto* toggle = new QCheckBox(title, this);
    addRow(toggle);
    connect(toggle, &QCheckBox::clicked, this,
            [this, field](bool on) { write([&](AudioSettings& audio) { audio.*field = on; }); });
    refreshers_.push_back([this, toggle, field] {
        // The user's clicks write through clicked, which setChecked does not emit; the blocker
        // also keeps toggled quiet.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(shown_.*field);
    });
    // Run once now, so that a row added after a refresh starts with the shown value.
    refreshers_.back()();
    return toggle;
}

ContinuousSlider* AudioSection::slider(const QString& title, double AudioSettings::*field, double minimum,
                                       double maximum) {
    ContinuousSlider* row = addSlider(title, minimum, maximum, [this, field](double value) {
        write([&](AudioSettings& audio) { audio.*field = value; });
    });
    // A stored value outside the range shows at the nearer end and stays stored until moved.
    refreshers_.push_back([this, row, field] { row->setValue(shown_.*field); });
    refreshers_.back()();
    return row;
}

void AudioSection::show(const AudioSettings& settings) {
    shown_ = settings;
    for (const auto& refresh : refreshers_)
        refresh();
    showRows();
}

void AudioSection::write(const std::function<void(AudioSettings&)>& change) {
    // Starts from all the shown settings, so the other fields are stored again as shown.
    AudioSettings changed = shown_;
    change(changed);
    if (session_.document()) {
        session_.editProject([&changed](Project& project) { project.audio = changed; });
        show(changed);
    } else {
        // Nothing was written: the controls keep showing the page's project.
        show(AudioSettings(shown_));
    }
    session_.reloadPlayback(true);
}

} // namespace ostraline
