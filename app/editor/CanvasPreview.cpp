/*
 * Joins the canvas, transport bar and zoom rail to one session and its playback engine. State
 * flows in through the session's and engine's change signals and through setProject(), each ending
 * in a setter on the canvas, box or rail. User input on the rail flows out through callbacks:
 * scrubbing seeks the engine, selecting writes to the session, and edits of beats go to the
 * actions the owner installs. The constructor copies the current values once by hand, because the
 * signals report later changes only.
 */
#include "editor/CanvasPreview.hpp"

#include "editor/CanvasBox.hpp"
#include "editor/GpuCanvas.hpp"
#include "editor/TransportBar.hpp"
#include "editor/ZoomRail.hpp"
#include "model/AspectRatio.hpp"
#include "session/EditorSession.hpp"
#include "session/PlaybackEngine.hpp"

#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ostraline {

// The canvas is created without a parent and handed to the box, which adopts it; canvas_ must
// therefore stay declared before box_ in the class.
CanvasPreview::CanvasPreview(EditorSession& session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , canvas_(new GpuCanvas(*session.playback()))
    , box_(new CanvasBox(canvas_, this))
    , transport_(new TransportBar(*session.playback(), this))
    , rail_(new ZoomRail(this)) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addWidget(box_, 1);
    column->addWidget(transport_);
    column->addWidget(rail_);

    // The scrub and time closures below hold this engine object by reference, so it must live as
    // long as they can be called.
    PlaybackEngine& playback = *session_.playback();
    canvas_->setCursorSampler(session_.cursorSampler());
    connect(&session_, &EditorSession::cursorSamplerChanged, this,
            [this] { canvas_->setCursorSampler(session_.cursorSampler()); });

    rail_->setOnScrub([&playback](double time) { playback.seek(time); });
    rail_->setOnSelect([this](const std::optional<Uuid>& beat) { session_.setSelectedBeat(beat); });
    rail_->setSelection(session_.selectedBeat());
    rail_->setWaveform(session_.waveform());
    rail_->setTime(playback.currentTime());
    connect(&session_, &EditorSession::selectedBeatChanged, this, [this] {
        // The session is the source of this change, so the rail's signals are held back while it
        // takes the selection over.
        const QSignalBlocker quiet(rail_);
        rail_->setSelection(session_.selectedBeat());
    });
    connect(&session_, &EditorSession::waveformChanged, this,
            [this] { rail_->setWaveform(session_.waveform()); });
    connect(&session_, &EditorSession::selectionStartChanged, this, &CanvasPreview::refreshMarks);
    connect(&session_, &EditorSession::selectionEndChanged, this, &CanvasPreview::refreshMarks);
    connect(&playback, &PlaybackEngine::currentTimeChanged, this,
            [this, &playback] { rail_->setTime(playback.currentTime()); });
    connect(&playback, &PlaybackEngine::durationChanged, this, &CanvasPreview::refreshRailDuration);
    refreshMarks();
    refreshProject();
}

void CanvasPreview::setProject(std::optional<Project> project) {
    project_ = std::move(project);
    refreshProject();
}

void CanvasPreview::setOnUpdateBeat(std::function<void(const ZoomBeat&)> action) {
    rail_->setOnUpdate(std::move(action));
}

void CanvasPreview::setOnDeleteBeat(std::function<void(const Uuid&)> action) {
    rail_->setOnDelete(std::move(action));
}

void CanvasPreview::setOnAddBeat(std::function<void(double)> action) {
    rail_->setOnAdd(std::move(action));
}

// Pushes the whole project to the children again. Without a project the box keeps its last shape
// but goes back to the black fill, and the rail gets an empty track, so no beats of the former
// project remain.
void CanvasPreview::refreshProject() {
    canvas_->setProject(project_);
    if (project_) {
        const Size shape = ostraline::size(project_->canvas.ratio);
        box_->setShape(QSizeF(shape.width, shape.height));
        box_->setTransparent(project_->canvas.background.isTransparent());
        rail_->setTrack(project_->camera);
    } else {
        box_->setTransparent(false);
        rail_->setTrack(CameraTrack({}, CameraTrack::Style::dynamic));
    }
    refreshRailDuration();
}

void CanvasPreview::refreshRailDuration() {
    // Before the engine has loaded, the rail spans the project's recording.
    const double recorded = project_ ? project_->source.duration : 0;
    // The longer of the two wins: with the engine still at 0 and a 12.5 s recording the rail spans
    // 12.5 s, and it does not shrink below that once the engine reports a shorter duration.
    rail_->setDuration(std::max(session_.playback()->duration(), recorded));
}

void CanvasPreview::refreshMarks() {
    rail_->setCutMarks(session_.selectionStart(), session_.selectionEnd());
}

QString CanvasPreview::timecode(double seconds) {
    // 2^53: the largest whole number of seconds a double holds exactly.
    constexpr double largest = 9007199254740992.0;
    double t = seconds >= 0 ? seconds : 0; // also for NaN
    // Must come before the cast: converting infinity or a value beyond the 64-bit range to an
    // integer is undefined.
    t = std::min(t, largest);
    const auto whole = static_cast<std::int64_t>(t);
    // The cast cuts off instead of rounding: 59.999 gives whole 59 and 99.9, hence "0:59.99".
    // Rounding could yield 100 and spill into a third digit.
    const auto hundredths = static_cast<int>((t - static_cast<double>(whole)) * 100);
    return QStringLiteral("%1:%2.%3")
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QChar(u'0'))
        .arg(hundredths, 2, 10, QChar(u'0'));
}

} // namespace ostraline
