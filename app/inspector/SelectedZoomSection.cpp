/*
 * Shows the beat of the project whose id the session holds as selected, and hides itself when
 * there is none. refresh() copies that beat into beat_ and fills the controls from it. A slider
 * goes through write(), which changes one field on a copy of beat_ and stores the copy through the
 * session, while the delete button passes on just the id.
 */
#include "inspector/SelectedZoomSection.hpp"

#include "editor/ContinuousSlider.hpp"
#include "inspector/InspectorStyle.hpp"
#include "session/EditorSession.hpp"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace ostraline {

// Returns a copy, so the result does not depend on the project staying alive.
std::optional<ZoomBeat> SelectedZoomSection::selectedBeat(const Project& project,
                                                          const std::optional<Uuid>& selected) {
    if (!selected) return std::nullopt;
    for (const ZoomBeat& beat : project.camera.beats)
        if (beat.id == *selected) return beat;
    return std::nullopt;
}

QString SelectedZoomSection::timing(const ZoomBeat& beat) {
    return QString::asprintf("%.2fs \u2013 %.2fs", beat.start, beat.end);
}

SelectedZoomSection::SelectedZoomSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Selected zoom"), parent)
    , session_(session) {
    depth_ = addSlider(QStringLiteral("Depth"), 1.05, 3.0,
                       [this](double value) { write([value](ZoomBeat& beat) { beat.scale = value; }); });
    easeIn_ = addSlider(QStringLiteral("Ease in"), 0.05, 1.5,
                        [this](double value) { write([value](ZoomBeat& beat) { beat.rampIn = value; }); });
    easeOut_ = addSlider(QStringLiteral("Ease out"), 0.05, 1.5,
                         [this](double value) { write([value](ZoomBeat& beat) { beat.rampOut = value; }); });
    timing_ = inspectorStyle::readout(this);
    addRow(QStringLiteral("Timing"), timing_);

    delete_ = new QPushButton(QStringLiteral("Delete Zoom"), this);
    // The style's own bin stands in when the icon theme has none.
    delete_->setIcon(
        QIcon::fromTheme(QStringLiteral("edit-delete"), style()->standardIcon(QStyle::SP_TrashIcon)));
    QPalette palette = delete_->palette();
    palette.setColor(QPalette::ButtonText, QColor(215, 58, 50));
    delete_->setPalette(palette);
    addRow(delete_);
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (!beat_) return;
        // A copy: the page shows the changed document during the call, which replaces beat_.
        const Uuid id = beat_->id;
        session_.deleteBeat(id);
    });
    // Hidden until a refresh() finds a beat. Being hidden explicitly, the section is not shown
    // merely by joining the page's layout.
    setVisible(false);
}

void SelectedZoomSection::write(const std::function<void(ZoomBeat&)>& change) {
    if (!beat_) return;
    ZoomBeat edited = *beat_;
    change(edited);
    // The lambda borrows the local copy, so it has to run before write() returns. The copy also
    // stays intact when a refresh during the edit replaces beat_.
    session_.editProject([&edited](Project& project) { project.camera.update(edited); });
}

void SelectedZoomSection::refresh(const Project& project) {
    // A selected id that is no longer in the project gives no beat. The section then hides, and
    // its controls keep their old values out of sight.
    beat_ = selectedBeat(project, session_.selectedBeat());
    setVisible(beat_.has_value());
    if (!beat_) return;
    depth_->setValue(beat_->scale);
    easeIn_->setValue(beat_->rampIn);
    easeOut_->setValue(beat_->rampOut);
    timing_->setText(timing(*beat_));
}

} // namespace ostraline
