/*
 * Shows one zoom beat as a list row and, while it is selected, opens number fields and steppers
 * below it. An entered value passes through written, which fits it to the rest of the beat, and
 * write hands the result to the session's project edit. beat_ is not touched by that: the owner
 * has to bring the stored beat back through setBeat. Selection takes the same way round, from a
 * click to the session and back through setSelected. The field and stepper pointers are set only
 * between openEditing and closeEditing.
 */
#include "editor/ZoomRow.hpp"

#include "editor/EditorColours.hpp"
#include "editor/EditorStyle.hpp"
#include "editor/NumberField.hpp"
#include "session/EditorSession.hpp"
#include "session/PlaybackEngine.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ostraline {
namespace {

constexpr int dotSize = 7;

// The result indexes fields_, ups_ and downs_, which need a slot for every Field value.
int indexOf(ZoomRow::Field field) {
    return static_cast<int>(field);
}

QToolButton* plainButton(const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    return button;
}

QToolButton* arrow(Qt::ArrowType type, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(type);
    button->setFixedSize(18, 11);
    // A click on an arrow leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

ZoomRow::ZoomRow(EditorSession& session, ZoomBeat beat, double duration, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , beat_(std::move(beat))
    , duration_(duration)
    , dot_(new QWidget(this))
    , times_(new QLabel(this))
    , depth_(new QLabel(this))
    , seek_(plainButton(editorStyle::icon("go-last", QStyle::SP_MediaSkipForward, style()), this))
    , delete_(plainButton(editorStyle::icon("edit-delete", QStyle::SP_TrashIcon, style()), this)) {
    // A click on the row takes the focus, so a field of another row commits what was typed first.
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    dot_->setFixedSize(dotSize, dotSize);
    // dot_ only reserves the place, and paintEvent draws the circle at its geometry. Clicks pass
    // through it to the row.
    dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    first->addWidget(dot_);
    times_->setFont(editorStyle::monospacedCaption(font()));
    first->addWidget(times_);
    depth_->setFont(editorStyle::monospacedCaption(font()));
    editorStyle::secondary(depth_);
    first->addWidget(depth_);
    first->addStretch(1);
    seek_->setToolTip(QStringLiteral("Move the playhead here"));
    first->addWidget(seek_);
    first->addWidget(delete_);
    column->addLayout(first);

    connect(seek_, &QToolButton::clicked, this, &ZoomRow::seekHere);
    // The id is read at the click, so it belongs to the beat the row holds then, even after
    // setBeat.
    connect(delete_, &QToolButton::clicked, this, [this] { session_.deleteBeat(beat_.id); });
    refresh();
}

void ZoomRow::setBeat(ZoomBeat beat, double duration) {
    beat_ = std::move(beat);
    duration_ = duration;
    // An open editing area stays open and just gets the new values.
    refresh();
}

void ZoomRow::setSelected(bool selected) {
    // The guard matters beyond saving work: opening twice would add a second editing area and lose
    // the pointers to the first.
    if (selected == selected_) return;
    selected_ = selected;
    if (selected)
        openEditing();
    else
        closeEditing();
    update();
}

// Returns a changed copy in which only the one field differs. For the start and end fields this is
// the only place that limits what was typed.
ZoomBeat ZoomRow::written(ZoomBeat beat, Field field, double value, double duration) {
    switch (field) {
    case Field::start:
        // The other edge stays put. Typing 7 as the start of a beat from 2 to 5 s gives 5 less the
        // shortest duration, not a beat turned round.
        beat.start = std::min(std::max(value, 0.0), beat.end - ZoomBeat::minimumDuration);
        break;
    case Field::end:
        // The shortest duration is applied last and wins over the limit at the project's duration.
        beat.end = std::max(std::min(value, duration), beat.start + ZoomBeat::minimumDuration);
        break;
    case Field::depth:
        beat.scale = limited(value, depthRange);
        break;
    case Field::easeIn:
        beat.rampIn = limited(value, easeRange);
        break;
    case Field::easeOut:
        beat.rampOut = limited(value, easeRange);
        break;
    }
    return beat;
}

double ZoomRow::limited(double value, const Range& range) {
    return std::min(std::max(value, range.minimum), range.maximum);
}

QString ZoomRow::timesText(const ZoomBeat& beat) {
    // asprintf reads its format as UTF-8, so the dash relies on this source being stored in that
    // encoding.
    return QString::asprintf("%.2f – %.2f", beat.start, beat.end);
}

QString ZoomRow::depthText(const ZoomBeat& beat) {
    return QString::asprintf("%.1f×", beat.scale);
}

QColor ZoomRow::dotColour() const {
    return beat_.isGenerated ? editorColours::accent(palette()) : editorColours::orange();
}

// Null while the row is closed, so callers have to check.
NumberField* ZoomRow::field(Field field) const {
    return fields_[indexOf(field)];
}

QToolButton* ZoomRow::stepUpButton(Field field) const {
    return ups_[indexOf(field)];
}

QToolButton* ZoomRow::stepDownButton(Field field) const {
    return downs_[indexOf(field)];
}

// Null for start and end, whose limits depend on the other edge and the duration. Those two have
// no stepper buttons either, and refresh relies on that null to leave them out.
const ZoomRow::Range* ZoomRow::rangeOf(Field field) {
    switch (field) {
    case Field::depth:
        return &depthRange;
    case Field::easeIn:
    case Field::easeOut:
        return &easeRange;
    case Field::start:
    case Field::end:
        break;
    }
    return nullptr;
}

double ZoomRow::valueOf(const ZoomBeat& beat, Field field) {
    switch (field) {
    case Field::start:
        return beat.start;
    case Field::end:
        return beat.end;
    case Field::depth:
        return beat.scale;
    case Field::easeIn:
        return beat.rampIn;
    case Field::easeOut:
        return beat.rampOut;
    }
    return 0;
}

// Expects no open editing area; setSelected sees to that. The new widgets are empty until the
// refresh at the end.
void ZoomRow::openEditing() {
    editing_ = new QWidget(this);
    auto* lines = new QVBoxLayout(editing_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);

    auto* times = new QHBoxLayout;
    times->setSpacing(8);
    for (const auto& [field, title] :
         {std::pair{Field::start, QStringLiteral("Start")}, std::pair{Field::end, QStringLiteral("End")}}) {
        auto* label = new QLabel(title, editing_);
        label->setFont(editorStyle::caption(font()));
        times->addWidget(label);
        auto* entry = new NumberField(62, editing_);
        fields_[indexOf(field)] = entry;
        times->addWidget(entry);
        // The value goes on unlimited, as written fits it to the other edge.
        connect(entry, &NumberField::entered, this, [this, field](double value) { write(field, value); });
    }
    times->addStretch(1);
    lines->addLayout(times);

    auto* steppers = new QGridLayout;
    steppers->setHorizontalSpacing(4);
    steppers->setVerticalSpacing(6);
    int line = 0;
    for (const auto& [field, title] : {std::pair{Field::depth, QStringLiteral("Depth")},
                                       std::pair{Field::easeIn, QStringLiteral("Ease in")},
                                       std::pair{Field::easeOut, QStringLiteral("Ease out")}}) {
        auto* label = new QLabel(title, editing_);
        label->setFont(editorStyle::caption(font()));
        steppers->addWidget(label, line, 0);
        auto* entry = new NumberField(56, editing_);
        fields_[indexOf(field)] = entry;
        steppers->addWidget(entry, line, 1);
        auto* stepper = new QVBoxLayout;
        stepper->setSpacing(0);
        QToolButton* up = arrow(Qt::UpArrow, editing_);
        QToolButton* down = arrow(Qt::DownArrow, editing_);
        stepper->addWidget(up);
        stepper->addWidget(down);
        steppers->addLayout(stepper, line, 2);
        ups_[indexOf(field)] = up;
        downs_[indexOf(field)] = down;
        // The three fields of this loop all have a range, so the pointer can be followed. A field
        // added here needs one in rangeOf as well.
        const Range range = *rangeOf(field);
        // The field and the stepper share one write, limited to the range.
        connect(entry, &NumberField::entered, this,
                [this, field, range](double value) { write(field, limited(value, range)); });
        // A step starts from the value in beat_ at the time of the click, not from text still
        // being typed. Less than one step from the limit, it lands on the limit.
        connect(up, &QToolButton::clicked, this,
                [this, field, range] { write(field, limited(valueOf(beat_, field) + range.step, range)); });
        connect(down, &QToolButton::clicked, this,
                [this, field, range] { write(field, limited(valueOf(beat_, field) - range.step, range)); });
        ++line;
    }
    // Column 3 is empty and takes the spare width, which keeps the labels, fields and arrows
    // together on the left.
    steppers->setColumnStretch(3, 1);
    lines->addLayout(steppers);
    // The cast holds because the constructor gives the row a QVBoxLayout; another layout there
    // would need a change here.
    static_cast<QVBoxLayout*>(layout())->addWidget(editing_);
    refresh();
}

void ZoomRow::closeEditing() {
    if (!editing_) return;
    // Unfinished typing is dropped: hiding the focused field must not write while the list refreshes.
    for (NumberField* entry : fields_)
        if (entry) entry->blockSignals(true);
    editing_->hide();
    // Deleted later, not at once, because the row can be closed from within a signal of one of
    // these very widgets, which must outlive its own handler.
    editing_->deleteLater();
    editing_ = nullptr;
    // The old widgets exist until the event loop runs again. With the pointers cleared, a refresh
    // before then passes them over.
    std::fill(std::begin(fields_), std::end(fields_), nullptr);
    std::fill(std::begin(ups_), std::end(ups_), nullptr);
    std::fill(std::begin(downs_), std::end(downs_), nullptr);
}

void ZoomRow::refresh() {
    times_->setText(timesText(beat_));
    depth_->setText(depthText(beat_));
    for (Field each : {Field::start, Field::end, Field::depth, Field::easeIn, Field::easeOut}) {
        NumberField* entry = field(each);
        if (!entry) continue;
        // Showing a value must not count as entering one: an entered signal from here would write
        // to the project during a refresh.
        const QSignalBlocker quiet(entry);
        entry->setValue(valueOf(beat_, each));
        if (const Range* range = rangeOf(each)) {
            // An arrow is disabled at its limit, so at the maximum depth only the lower one works.
            stepUpButton(each)->setEnabled(valueOf(beat_, each) < range->maximum);
            stepDownButton(each)->setEnabled(valueOf(beat_, each) > range->minimum);
        }
    }
    update();
}

void ZoomRow::write(Field field, double value) {
    // The whole beat is handed on, with every other field taken from beat_, so a row that missed a
    // setBeat would send old values along. The lambda holds a reference to this local and must not
    // run after write has returned.
    const ZoomBeat changed = written(beat_, field, value, duration_);
    // Through the edit path: without a document nothing is stored.
    session_.editProject([&changed](Project& project) { project.camera.update(changed); });
}

// Beats are stored in source time, so the start is converted first: with the first 2 s cut away, a
// beat starting at 5 s is sought at 3 s.
void ZoomRow::seekHere() {
    const std::optional<OstralineDocument>& document = session_.document();
    if (!document) return;
    // The playhead runs on the output time line: where the beat's start shows after the cuts.
    const double time = document->project.effectiveTrim().outputTimeForSource(beat_.start);
    session_.playback()->seek(time);
    // The button keeps the click to itself, so mousePressEvent does not run and the beat has to be
    // selected here.
    session_.setSelectedBeat(beat_.id);
}

void ZoomRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Only the session is told; the row opens when setSelected comes back.
        session_.setSelectedBeat(beat_.id);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ZoomRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The tint goes first so that the dot and the divider lie on top of it.
    if (selected_)
        painter.fillRect(rect(), editorColours::withOpacity(editorColours::accent(palette()), 0.08));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColour());
    painter.drawEllipse(QRectF(dot_->geometry()));
    // The divider under every row.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(editorColours::withOpacity(editorColours::primary(palette()), 0.12));
    // height() - 1 is the last pixel row inside the widget. Smoothing is off because it would
    // spread this line over two rows.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace ostraline
