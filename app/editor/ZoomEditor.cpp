/*
 * Shows the project's zoom beats as a list of rows, or an empty state when there are none, and
 * passes the user's commands to the session. The session's document and selection signals lead
 * through refreshFromSession() to refresh(), which brings the rows in line with the project and
 * reuses those it can. Long lists are built in steps: wanted_ holds how many rows to have, and
 * buildMoreIfNear() raises it as scrolling nears the end of the rows.
 */
#include "editor/ZoomEditor.hpp"

#include "editor/EditorStyle.hpp"
#include "editor/ZoomRow.hpp"
#include "session/EditorSession.hpp"
#include "session/PlaybackEngine.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <span>
#include <unordered_map>

namespace ostraline {
namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Returns the button it was given, so the constructor's initialiser list can wrap it around a new
// one.
QPushButton* small(QPushButton* button) {
    button->setFont(editorStyle::caption(button->font()));
    return button;
}

} // namespace

ZoomEditor::ZoomEditor(EditorSession& session, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , onBack_(std::move(onBack))
    , back_(new QToolButton(this))
    , count_(new QLabel(this))
    , addHere_(small(new QPushButton(QStringLiteral("Add Here"), this)))
    , regenerate_(small(new QPushButton(QStringLiteral("Regenerate"), this)))
    , body_(new QStackedWidget(this))
    , empty_(new QWidget(body_))
    , addZoom_(new QPushButton(QStringLiteral("Add Zoom"), empty_))
    , emptyRegenerate_(new QPushButton(QStringLiteral("Regenerate"), empty_))
    , scroll_(new QScrollArea(body_))
    , rowsHolder_(new QWidget)
    , rowsLayout_(new QVBoxLayout(rowsHolder_))
    , footer_(new QLabel(QStringLiteral("Orange means you edited it, and it survives Regenerate."), this)) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    back_->setText(QStringLiteral("Screen"));
    back_->setIcon(editorStyle::icon("go-previous", QStyle::SP_ArrowBack, style()));
    back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_->setAutoRaise(true);
    titleRow->addWidget(back_);
    titleRow->addStretch(1);
    count_->setFont(editorStyle::caption(font()));
    editorStyle::secondary(count_);
    titleRow->addWidget(count_);
    header->addLayout(titleRow);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    addHere_->setIcon(editorStyle::icon("list-add"));
    addHere_->setToolTip(QStringLiteral("Add a zoom at the playhead"));
    regenerate_->setToolTip(QStringLiteral("Re-run the director. Zooms you have edited are kept."));
    actions->addWidget(addHere_);
    actions->addWidget(regenerate_);
    actions->addStretch(1);
    header->addLayout(actions);
    page->addLayout(header);
    page->addWidget(divider(this));

    // The empty state takes all the height it is given, its content centred.
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto* symbol = new QLabel(empty_);
    symbol->setPixmap(
        editorStyle::icon("zoom-in", QStyle::SP_FileDialogContentsView, style()).pixmap(32, 32));
    emptyColumn->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("No zooms"), empty_);
    QFont titleFont = font();
    titleFont.setPointSizeF(font().pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    emptyColumn->addWidget(title, 0, Qt::AlignHCenter);
    auto* description =
        new QLabel(QStringLiteral("Add one, or let the director find them from your clicks."), empty_);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    editorStyle::secondary(description);
    emptyColumn->addWidget(description);
    auto* emptyActions = new QHBoxLayout;
    emptyActions->addStretch(1);
    editorStyle::prominent(addZoom_, 0);
    emptyActions->addWidget(addZoom_);
    emptyActions->addWidget(emptyRegenerate_);
    emptyActions->addStretch(1);
    emptyColumn->addLayout(emptyActions);
    emptyColumn->addStretch(1);
    body_->addWidget(empty_);

    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // Stays last in the layout, as refresh() inserts rows in front of it, and holds a short list
    // at the top.
    rowsLayout_->addStretch(1);
    // The scroll area takes ownership of the holder, which was made without a parent. Qt wants the
    // holder's layout in place before this call.
    scroll_->setWidget(rowsHolder_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body_->addWidget(scroll_);
    page->addWidget(body_, 1);

    page->addWidget(divider(this));
    footer_->setFont(editorStyle::caption(font()));
    editorStyle::secondary(footer_);
    footer_->setWordWrap(true);
    footer_->setContentsMargins(10, 10, 10, 10);
    page->addWidget(footer_);

    connect(back_, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a missing callback makes the button do
        // nothing.
        if (onBack_) onBack_();
    });
    connect(addHere_, &QPushButton::clicked, this, &ZoomEditor::addAtPlayhead);
    connect(addZoom_, &QPushButton::clicked, this, &ZoomEditor::addAtPlayhead);
    connect(regenerate_, &QPushButton::clicked, this, [this] { session_.regenerateZoom(); });
    connect(emptyRegenerate_, &QPushButton::clicked, this, [this] { session_.regenerateZoom(); });
    // Queued: these come while the list lays itself out.
    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ZoomEditor::buildMoreIfNear, Qt::QueuedConnection);
    connect(bar, &QScrollBar::rangeChanged, this, &ZoomEditor::buildMoreIfNear, Qt::QueuedConnection);
    connect(&session_, &EditorSession::documentChanged, this, &ZoomEditor::refreshFromSession);
    connect(&session_, &EditorSession::selectedBeatChanged, this, &ZoomEditor::refreshFromSession);
    refreshFromSession();
}

QString ZoomEditor::countText(int count) {
    return QString::number(count) + QStringLiteral(" zooms");
}

// Searches the rows built so far, so the result is null for an unknown id and also for a beat
// whose row has not been built yet.
ZoomRow* ZoomEditor::row(const Uuid& id) const {
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [&id](ZoomRow* row) { return row->beat().id == id; });
    return found == rows_.end() ? nullptr : *found;
}

// Without a document the list stays as it was.
void ZoomEditor::refreshFromSession() {
    if (const std::optional<OstralineDocument>& document = session_.document()) refresh(document->project);
}

void ZoomEditor::refresh(const Project& project) {
    // Another project starts again with the first batch.
    if (!project_ || project_->id != project.id) wanted_ = rowBatch;
    // Kept so that buildMoreIfNear() can refresh without asking the session. In that call
    // `project` refers to the stored project itself, so clearing project_ before this line would
    // destroy what the parameter refers to.
    project_ = project;
    const std::vector<ZoomBeat> beats = project.camera.ordered();
    count_->setText(countText(static_cast<int>(beats.size())));
    body_->setCurrentWidget(beats.empty() ? empty_ : static_cast<QWidget*>(scroll_));

    // Rows are matched by id: a row stays (and may be the one whose button is being handled) while its
    // beat does; rows of beats that went are deleted once control is back in the event loop.
    std::unordered_map<Uuid, ZoomRow*> kept;
    // Starts with all present rows; the loop below takes out the ones it reuses. What is left at
    // the end belongs to beats that are gone or that now lie beyond the part being built.
    for (ZoomRow* existing : rows_)
        kept.emplace(existing->beat().id, existing);
    // As far as asked for, and at least as far as the selected beat, so its row can open.
    std::size_t built = std::min(beats.size(), wanted_);
    // For example, with 50 beats, a wanted_ of 20 and the selected beat at index 30, built becomes
    // 31.
    if (const std::optional<Uuid>& selected = session_.selectedBeat()) {
        const auto at = std::find_if(beats.begin(), beats.end(),
                                     [&](const ZoomBeat& beat) { return beat.id == *selected; });
        if (at != beats.end()) built = std::max(built, static_cast<std::size_t>(at - beats.begin()) + 1);
    }
    // Remembers the longer reach, so the extra rows stay when the selection moves on.
    wanted_ = std::max(wanted_, built);
    std::vector<ZoomRow*> ordered;
    ordered.reserve(built);
    const double duration = project.source.duration;
    // built is never more than the number of beats, as first() requires: it starts from a minimum
    // with that number, and the selected index plus one cannot pass it.
    for (const ZoomBeat& beat : std::span(beats).first(built)) {
        ZoomRow* shown = nullptr;
        if (const auto found = kept.find(beat.id); found != kept.end()) {
            shown = found->second;
            kept.erase(found);
            shown->setBeat(beat, duration);
        } else {
            // The new row has a parent but no place in the layout yet; the ordering loop below
            // finds it missing and inserts it.
            shown = new ZoomRow(session_, beat, duration, rowsHolder_);
        }
        // With nothing selected the empty optional equals no id, so the row is shown as not
        // selected.
        shown->setSelected(session_.selectedBeat() == beat.id);
        ordered.push_back(shown);
    }
    for (const auto& [id, gone] : kept) {
        rowsLayout_->removeWidget(gone);
        // Hidden at once, because the deletion waits for the event loop and the row would
        // otherwise stay visible outside the layout.
        gone->hide();
        gone->deleteLater();
    }
    // In start order, also after a typed start moved a beat past its neighbour.
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        if (rowsLayout_->indexOf(ordered[index]) == static_cast<int>(index)) continue;
        rowsLayout_->removeWidget(ordered[index]);
        rowsLayout_->insertWidget(static_cast<int>(index), ordered[index]);
    }
    rows_ = std::move(ordered);
}

// Adds another batch of rows when the view is close to the end of the list. With a maximum of
// 1000, a value of 700 and a viewport 400 high, 300 remain and more rows are built; at a value of
// 500 nothing happens. New rows change the scroll range, which queues this method again, so
// batches follow until enough lies below the view or the beats run out.
void ZoomEditor::buildMoreIfNear() {
    if (!project_ || rows_.size() >= project_->camera.beats.size()) return;
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // Within a screenful of the end of the rows built so far (or the rows do not fill the list yet).
    if (bar->maximum() - bar->value() > scroll_->viewport()->height()) return;
    // May go past the number of beats, since refresh() limits it.
    wanted_ = rows_.size() + rowBatch;
    refresh(*project_);
}

// Makes no row itself: the new beat shows up once the session signals the change and refresh()
// runs.
void ZoomEditor::addAtPlayhead() {
    session_.addBeat(session_.playback()->currentTime());
}

} // namespace ostraline
