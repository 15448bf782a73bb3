#pragma once
// The timeline strip under the transport bar: the audio waveform, every zoom beat as a block whose
// height shows its depth, the cut marks with the stretch between them, and the playhead. A click on
// the strip moves the playhead, a click on a block selects its beat, dragging a block moves the
// beat, dragging its left or right edge moves its start or end; Delete or Backspace deletes the
// selected beat, the context menu adds one at the playhead.
//
// The rail changes nothing itself: it shows the values it is given (seconds of one time line, the
// one of the track it is given) and reports through its actions, in that time line. While a beat is
// dragged it shows a working copy; the one update comes when the drag ends.
//
// GUI thread.

#include "editor/ZoomRailGeometry.hpp"
#include "model/CameraTrack.hpp"
#include "model/Uuid.hpp"
#include "model/ZoomBeat.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace ostraline {

class ZoomRail : public QWidget {
    Q_OBJECT
public:
    using Handle = ZoomRailGeometry::Handle;

    explicit ZoomRail(QWidget* parent = nullptr);
    ~ZoomRail() override;

    // --- what the rail shows ---
    void setTrack(CameraTrack track);
    // The length of time the rail's width stands for (seconds).
    void setDuration(double duration);
    // The playhead (seconds).
    void setTime(double time);
    // The selected beat, as its owner holds it.
    void setSelection(std::optional<Uuid> selection);
    void setCutMarks(std::optional<double> cutIn, std::optional<double> cutOut);
    // Levels 0 … 1 drawn behind the blocks; empty: none.
    void setWaveform(std::vector<float> waveform);

    const CameraTrack& track() const { return track_; }
    double duration() const { return duration_; }
    double time() const { return time_; }
    const std::optional<Uuid>& selection() const { return selection_; }

    // --- what it reports ---
    // A click on the background: the time under it.
    void setOnScrub(std::function<void(double time)> action) { onScrub_ = std::move(action); }
    // A drag of a block or of an edge ended: the beat's new values.
    void setOnUpdate(std::function<void(const ZoomBeat& beat)> action) { onUpdate_ = std::move(action); }
    // The delete command with a beat selected.
    void setOnDelete(std::function<void(const Uuid& id)> action) { onDelete_ = std::move(action); }
    // "Add Zoom Here": the playhead.
    void setOnAdd(std::function<void(double time)> action) { onAdd_ = std::move(action); }
    // The selection changed by a click or a drag (none: a background click).
    void setOnSelect(std::function<void(const std::optional<Uuid>& selection)> action) {
        onSelect_ = std::move(action);
    }

    // The geometry at the rail's current size.
    ZoomRailGeometry railGeometry() const;
    // The blocks as drawn: the track's beats by start, a dragged beat as its working copy.
    std::vector<ZoomBeat> displayedBeats() const;
    // The working copy of the beat being dragged.
    const std::optional<ZoomRailGeometry::Dragging>& dragging() const { return dragging_; }
    // The menu the rail shows on a context click (made once).
    QMenu* contextMenu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Press {
        QPointF at;
        std::optional<ZoomBeat> beat; // the block pressed, as it was shown
        Handle handle = Handle::body;
        bool dragging = false; // moved past the threshold
    };

    void select(const std::optional<Uuid>& id);
    void dragTo(QPointF point);
    void endDrag();
    void showPointerFor(QPointF point);

    CameraTrack track_{{}, CameraTrack::Style::dynamic};
    double duration_ = 0;
    double time_ = 0;
    std::optional<Uuid> selection_;
    std::optional<double> cutIn_;
    std::optional<double> cutOut_;
    std::vector<float> waveform_;

    std::optional<ZoomRailGeometry::Dragging> dragging_;
    std::optional<Press> press_;
    bool resizePointer_ = false;
    QMenu* menu_ = nullptr;

    std::function<void(double)> onScrub_;
    std::function<void(const ZoomBeat&)> onUpdate_;
    std::function<void(const Uuid&)> onDelete_;
    std::function<void(double)> onAdd_;
    std::function<void(const std::optional<Uuid>&)> onSelect_;
};

} // namespace ostraline
