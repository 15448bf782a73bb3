#pragma once
// The audio page's "Music" section. Without a music bed: "Add Music…" and a note on where to find
// music one may use. With one: its name, level, ducking under the voice, fades and looping, and
// "Remove Music". Every change hands the whole bed, as shown with the one field changed, to the
// session, which stores it and reloads playback; the section writes nothing itself.
//
// GUI thread.

#include "inspector/InspectorSection.hpp"
#include "model/AudioSettings.hpp"

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;

namespace ostraline {

class ContinuousSlider;
class EditorSession;

class MusicSection : public InspectorSection {
    Q_OBJECT
public:
    explicit MusicSection(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    // Which layout is shown: the bed's rows (true) or "Add Music…".
    bool showsBed() const { return shown_.has_value(); }

private:
    void show(std::optional<MusicBed> bed);
    void setBed(const std::function<void(MusicBed&)>& change);
    ContinuousSlider* bedSlider(const QString& title, double MusicBed::*field, double maximum);

    EditorSession& session_;
    std::optional<MusicBed> shown_;
    std::vector<QWidget*> emptyRows_;
    std::vector<QWidget*> bedRows_;
    QLabel* track_;
    ContinuousSlider* level_;
    ContinuousSlider* duck_;
    ContinuousSlider* fadeIn_;
    ContinuousSlider* fadeOut_;
    QCheckBox* loops_;
};

} // namespace ostraline
