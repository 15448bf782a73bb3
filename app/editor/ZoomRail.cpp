/*
 * Paints the zoom strip and turns mouse, key and menu input into callbacks. A press is kept in
 * press_ together with the beat as shown; once the pointer passes the threshold, dragTo refills
 * dragging_ on every move, and displayedBeats lays that copy over the track for painting, hit
 * tests and tooltips alike. The release either ends the drag with one update callback or counts as
 * a click. No gesture writes track_, so the owner has to call setTrack with the changed beat for
 * it to stay on screen.
 */
#include "editor/ZoomRail.hpp"

#include "editor/EditorColours.hpp"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

namespace ostraline {

namespace colours = editorColours;

ZoomRail::ZoomRail(QWidget* parent)
    : QWidget(parent)
    , menu_(new QMenu(this)) {
    setFixedHeight(static_cast<int>(ZoomRailGeometry::railHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true); // the resize pointer over edges
    // Clicking the rail gives it the keyboard, so that Delete reaches it.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Zoom rail"));
    setAccessibleDescription(QStringLiteral("0 zoom beats"));
    QAction* add = menu_->addAction(QStringLiteral("Add Zoom Here"));
    // time_ is read when the entry is chosen, so the beat goes to the playhead of that moment, not
    // to the point that was right-clicked.
    connect(add, &QAction::triggered, this, [this] {
        if (onAdd_) onAdd_(time_);
    });
}

ZoomRail::~ZoomRail() = default;

void ZoomRail::setTrack(CameraTrack track) {
    // dragging_ is left alone: a track set in mid-drag still shows the working copy in place of
    // the beat with the same id.
    track_ = std::move(track);
    setAccessibleDescription(QString::number(track_.beats.size()) + QStringLiteral(" zoom beats"));
    update();
}

void ZoomRail::setDuration(double duration) {
    if (duration == duration_) return;
    duration_ = duration;
    update();
}

void ZoomRail::setTime(double time) {
    if (time == time_) return;
    time_ = time;
    update();
}

void ZoomRail::setSelection(std::optional<Uuid> selection) {
    // Unlike select, this does not call onSelect_, so an owner that answers onSelect_ by setting
    // the same selection starts no loop.
    if (selection == selection_) return;
    selection_ = std::move(selection);
    update();
}

void ZoomRail::setCutMarks(std::optional<double> cutIn, std::optional<double> cutOut) {
    cutIn_ = cutIn;
    cutOut_ = cutOut;
    update();
}

void ZoomRail::setWaveform(std::vector<float> waveform) {
    waveform_ = std::move(waveform);
    update();
}

// Built afresh from the current size on every call, so a resize needs no extra handling.
ZoomRailGeometry ZoomRail::railGeometry() const {
    return ZoomRailGeometry{.width = static_cast<double>(width()),
                            .height = static_cast<double>(height()),
                            .duration = duration_};
}

std::vector<ZoomBeat> ZoomRail::displayedBeats() const {
    return ZoomRailGeometry::displayedBeats(track_, dragging_);
}

QSize ZoomRail::sizeHint() const {
    return QSize(600, static_cast<int>(ZoomRailGeometry::railHeight));
}

QSize ZoomRail::minimumSizeHint() const {
    return QSize(100, static_cast<int>(ZoomRailGeometry::railHeight));
}

void ZoomRail::paintEvent(QPaintEvent*) {
    const ZoomRailGeometry g = railGeometry();
    const QPalette& p = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // 1. The background.
    QPainterPath background;
    background.addRoundedRect(rect(), ZoomRailGeometry::backgroundRadius, ZoomRailGeometry::backgroundRadius);
    painter.fillPath(background, colours::withOpacity(colours::primary(p), 0.08));

    // 2. The waveform, in one pass.
    const QColor waveColour = colours::withOpacity(colours::secondary(p), 0.35);
    for (const QRectF& bar : g.waveformBars(waveform_))
        painter.fillRect(bar, waveColour);

    // 3. The blocks, in order: the last on top.
    QFont labelFont = font();
    labelFont.setPointSizeF(9);
    labelFont.setWeight(QFont::Medium);
    for (const ZoomBeat& beat : displayedBeats()) {
        const QRectF shape = g.block(beat);
        // With no selection the empty optional equals no id, and no block gets the border.
        const bool selected = selection_ == beat.id;
        QPainterPath path;
        path.addRoundedRect(shape, ZoomRailGeometry::blockRadius, ZoomRailGeometry::blockRadius);
        painter.fillPath(path, beat.isGenerated ? colours::withOpacity(colours::accent(p), 0.45)
                                                : colours::withOpacity(colours::orange(), 0.55));
        if (shape.width() > ZoomRailGeometry::labelWidth) {
            painter.setFont(labelFont);
            const QString label = ZoomRailGeometry::depthLabel(beat.scale);
            // A soft shadow of radius 1 around the white text.
            painter.setPen(QColor(0, 0, 0, 28));
            // Four faint copies, one point to each side, add up to the shadow. They must come
            // before the white text, which covers their middle.
            for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
                painter.drawText(shape.translated(offset), Qt::AlignCenter, label);
            painter.setPen(Qt::white);
            painter.drawText(shape, Qt::AlignCenter, label);
        }
        if (selected) {
            // A pen is centred on its path. Moving the path in by half the border, 0.75 points,
            // keeps the whole line inside the block, and the radius shrinks by the same amount to
            // 3.25 so the corners stay parallel.
            const double inset = ZoomRailGeometry::selectionBorder / 2;
            QPen border(colours::primary(p), ZoomRailGeometry::selectionBorder);
            painter.setPen(border);
            painter.setBrush(Qt::NoBrush);
            const QRectF inner = shape.adjusted(inset, inset, -inset, -inset);
            painter.drawRoundedRect(inner, ZoomRailGeometry::blockRadius - inset,
                                    ZoomRailGeometry::blockRadius - inset);
            const QColor zone = colours::withOpacity(Qt::white, 0.9);
            // The white grips cover exactly the rectangles that hit tests as edges, so what looks
            // draggable is draggable.
            painter.fillRect(ZoomRailGeometry::leadingZone(shape), zone);
            painter.fillRect(ZoomRailGeometry::trailingZone(shape), zone);
        }
    }

    // 4. The cut stretch, 5. the marks, 6. the playhead.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The stretch needs both marks, while the loop below draws a single mark on its own. The
    // playhead comes last so that nothing hides it.
    if (cutIn_ && cutOut_)
        painter.fillRect(g.cutStretch(*cutIn_, *cutOut_), colours::withOpacity(colours::orange(), 0.3));
    for (const std::optional<double>& mark : {cutIn_, cutOut_})
        if (mark) painter.fillRect(g.line(*mark), colours::orange());
    painter.fillRect(g.line(time_), colours::primary(p));
}

void ZoomRail::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The hit's index only has meaning in the list it was tested against, so one list serves both.
    const std::vector<ZoomBeat> beats = displayedBeats();
    Press press;
    press.at = event->position();
    if (const auto hit = railGeometry().hit(event->position(), beats)) {
        // A copy of the beat, not its index: the track may be replaced while the button is down.
        // Nothing is selected yet, because only the release or the threshold tells a click from a
        // drag.
        press.beat = beats[hit->index];
        press.handle = hit->handle;
    }
    press_ = press;
    event->accept();
}

void ZoomRail::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking delivers moves without a pressed button; those only choose the pointer shape.
    if (!press_) {
        showPointerFor(event->position());
        return;
    }
    const QPointF moved = event->position() - press_->at;
    // The flag is never taken back during a press, so returning to the starting point does not
    // turn a drag into a click. A move of (1, 1) is 1.41 points and still a click; (2, 0) is a
    // drag.
    if (!press_->dragging && std::hypot(moved.x(), moved.y()) >= ZoomRailGeometry::dragThreshold)
        press_->dragging = true;
    if (press_->dragging && press_->beat) dragTo(event->position());
    event->accept();
}

void ZoomRail::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !press_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press is copied and cleared before any callback runs, so a callback that leads back into
    // the rail finds no press under way.
    const Press press = *press_;
    press_.reset();
    if (press.dragging) {
        // A drag that began on the background ends here without effect: it neither scrubs nor
        // clears the selection.
        if (press.beat) endDrag();
    } else if (press.beat) {
        select(press.beat->id);
    } else {
        select(std::nullopt);
        // The time comes from where the button went down, not from where it was released, which
        // may be almost 2 points away.
        if (onScrub_) onScrub_(railGeometry().timeAt(press.at.x()));
    }
    showPointerFor(event->position());
    event->accept();
}

void ZoomRail::dragTo(QPointF point) {
    // The block's beat as shown now: the working copy once the drag is under way.
    ZoomBeat shown = *press_->beat;
    // If the track has lost the beat meanwhile, nothing matches and the copy taken at the press is
    // used.
    for (const ZoomBeat& beat : displayedBeats())
        if (beat.id == shown.id) shown = beat;
    const ZoomRailGeometry g = railGeometry();
    // The travel below is counted from the press, so it must be added to the stored beat. Added to
    // the working copy, moves to 10 and then 20 points would shift the beat by 30.
    const ZoomBeat base = ZoomRailGeometry::dragBase(shown, dragging_, track_);
    const ZoomBeat moved = g.dragged(base, press_->handle, point.x() - press_->at.x());
    select(shown.id);
    dragging_ = ZoomRailGeometry::Dragging{shown.id, moved};
    update();
}

void ZoomRail::endDrag() {
    if (dragging_) {
        const ZoomBeat beat = dragging_->beat;
        if (onUpdate_) onUpdate_(beat);
    }
    // From here the track's own beat shows again, at its old place unless the callback has set a
    // new track.
    dragging_.reset();
    update();
}

void ZoomRail::select(const std::optional<Uuid>& id) {
    if (id == selection_) return;
    // Stored before the report, so an owner that calls setSelection with the same id from the
    // callback changes nothing.
    selection_ = id;
    update();
    if (onSelect_) onSelect_(id);
}

void ZoomRail::showPointerFor(QPointF point) {
    const auto hit = railGeometry().hit(point, displayedBeats());
    const bool overEdge = hit && hit->handle != Handle::body;
    // The cursor is touched only when the pointer enters or leaves an edge zone, not on every
    // move.
    if (overEdge == resizePointer_) return;
    resizePointer_ = overEdge;
    if (overEdge)
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
}

void ZoomRail::leaveEvent(QEvent* event) {
    // While a button is held the resize pointer stays, since an edge can be dragged beyond the
    // rail; the release sets it anew.
    if (!press_ && resizePointer_) {
        resizePointer_ = false;
        unsetCursor();
    }
    QWidget::leaveEvent(event);
}

void ZoomRail::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out so that the keypad's Delete works too. With Ctrl, Shift or Alt
    // the key goes to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        if (selection_) {
            // A copy, because onDelete_ takes a reference and its handler may change selection_
            // while still using the id.
            const Uuid id = *selection_;
            if (onDelete_) onDelete_(id);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ZoomRail::contextMenuEvent(QContextMenuEvent* event) {
    // popup returns at once, so the rail goes on updating while the menu is open.
    menu_->popup(event->globalPos());
    event->accept();
}

bool ZoomRail::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::vector<ZoomBeat> beats = displayedBeats();
        if (const auto hit = railGeometry().hit(help->pos(), beats)) {
            // The rectangle is the whole block, rounded outwards to full pixels: the tip hides as
            // soon as the pointer leaves it.
            QToolTip::showText(help->globalPos(), ZoomRailGeometry::tooltip(beats[hit->index]), this,
                               railGeometry().block(beats[hit->index]).toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace ostraline
