#pragma once
// The left-hand side of the editing screen: the live canvas in a box of the output shape's
// proportions, the transport bar and the zoom rail. It shows the project it is handed (the output-time
// copy: beats, captions and duration after the cuts) with the session's pointer path, playback engine,
// cut marks, waveform and selected beat, and follows them as they change. Its controls drive the
// engine or report to the editing screen; it keeps no state of its own but the rail's drag.
//
// GUI thread.

#include "model/Project.hpp"
#include "model/Uuid.hpp"
#include "model/ZoomBeat.hpp"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace ostraline {

class CanvasBox;
class EditorSession;
class GpuCanvas;
class TransportBar;
class ZoomRail;

class CanvasPreview : public QWidget {
    Q_OBJECT
public:
    // `session` must outlive the preview.
    explicit CanvasPreview(EditorSession& session, QWidget* parent = nullptr);

    // The project to show, in output time (made once per change of the document, not per frame);
    // none: nothing is composited.
    void setProject(std::optional<Project> project);
    const std::optional<Project>& project() const { return project_; }

    // A beat moved or resized on the rail, with its new output times, when the drag ends.
    void setOnUpdateBeat(std::function<void(const ZoomBeat& beat)> action);
    // The rail's delete command and "Add Zoom Here" (an output time).
    void setOnDeleteBeat(std::function<void(const Uuid& id)> action);
    void setOnAddBeat(std::function<void(double time)> action);

    // "m:ss.hh": minutes unpadded, seconds and hundredths truncated, never rounded up; a negative
    // or not-a-number time reads as 0, an infinite or larger time than 2^53 s as 2^53 s.
    static QString timecode(double seconds);

    GpuCanvas* canvas() const { return canvas_; }
    CanvasBox* canvasBox() const { return box_; }
    TransportBar* transport() const { return transport_; }
    ZoomRail* rail() const { return rail_; }

private:
    void refreshProject();
    void refreshRailDuration();
    void refreshMarks();

    EditorSession& session_;
    std::optional<Project> project_;
    GpuCanvas* canvas_;
    CanvasBox* box_;
    TransportBar* transport_;
    ZoomRail* rail_;
};

} // namespace ostraline
