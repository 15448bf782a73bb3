#pragma once
// Where the zoom rail draws each of its layers and what a drag on it does to a beat, as pure
// functions of the rail's size (points), the duration its width stands for and the values shown
// (seconds of one time line: the one the rail is given).
//
// Any thread (plain values).

#include "model/CameraTrack.hpp"
#include "model/Uuid.hpp"
#include "model/ZoomBeat.hpp"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace ostraline {

struct ZoomRailGeometry {
    // The part of a block that a drag changes: the whole beat, its start or its end.
    enum class Handle { body, leading, trailing };

    // The beat being dragged: the working copy shown in place of the stored one.
    struct Dragging {
        Uuid id;
        ZoomBeat beat;
    };

    // What lies under a point: the block of displayed beat `index`, and the part of it.
    struct Hit {
        std::size_t index = 0;
        Handle handle = Handle::body;
        friend bool operator==(const Hit&, const Hit&) = default;
    };

    static constexpr double railHeight = 62;
    static constexpr double backgroundRadius = 5;
    static constexpr double blockRadius = 4;
    static constexpr double minimumBlockWidth = 14;
    static constexpr double edgeZoneWidth = 9;
    // A block shows its depth only when wider than this.
    static constexpr double labelWidth = 44;
    static constexpr double lineWidth = 2; // cut marks and playhead
    static constexpr double selectionBorder = 1.5;
    // A press becomes a drag once the pointer has moved this far from where it went down.
    static constexpr double dragThreshold = 2;

    double width = 0;
    double height = railHeight;
    double duration = 0;

    // W × clamp(t ÷ duration, 0, 1); 0 without a positive duration.
    double x(double t) const;
    // A cut mark or the playhead: 2 points wide, full height, centred on x(t); its left edge is at
    // −1 without a positive duration.
    QRectF line(double t) const;
    // The stretch between the two cut marks, set in either order: from x(a) at least 1 point wide;
    // at 0, 1 point wide, without a positive duration.
    QRectF cutStretch(double first, double second) const;
    // A beat's block: from x(start) at least 14 points wide, standing on the bottom edge, as high as
    // its depth makes it.
    QRectF block(const ZoomBeat& beat) const;
    // The share of the rail's height a zoom of `scale` fills: (scale − 1) ÷ 1.6, at most 1, and
    // 0.12 when it would be 0.12 or less.
    static double depth(double scale);
    // The edge zones of a block, 9 points wide and as high as the block.
    static QRectF leadingZone(const QRectF& block);
    static QRectF trailingZone(const QRectF& block);
    // One bar per waveform level, centred vertically; a level of 1 reaches 90 % of the height.
    std::vector<QRectF> waveformBars(const std::vector<float>& levels) const;
    // The time a click on the background at `px` scrubs to: 0 … duration; 0 without a width.
    double timeAt(double px) const;
    // The block or edge zone under `point`, the blocks of `beats` drawn in order (the last on top,
    // each block's trailing zone over its leading zone over its body); none over the background.
    std::optional<Hit> hit(QPointF point, const std::vector<ZoomBeat>& beats) const;

    // The beats in ascending start, the dragged one replaced by its working copy.
    static std::vector<ZoomBeat> displayedBeats(const CameraTrack& track,
                                                const std::optional<Dragging>& dragging);
    // What a drag of `shown` starts from: while that beat is being dragged, the stored beat with its
    // id (or `shown` when the track no longer has it); otherwise `shown` itself.
    static ZoomBeat dragBase(const ZoomBeat& shown, const std::optional<Dragging>& dragging,
                             const CameraTrack& track);
    // The beat after dragging `handle` of `base` by `dx` points since the drag began: the body moves
    // within 0 … duration keeping its length; an edge moves within 0 … duration and stays at least
    // the shortest beat away from the other edge. Every other field is kept.
    ZoomBeat dragged(const ZoomBeat& base, Handle handle, double dx) const;

    // "1.9×".
    static QString depthLabel(double scale);
    // "1.20s – 3.40s at 1.9×".
    static QString tooltip(const ZoomBeat& beat);
};

} // namespace ostraline
