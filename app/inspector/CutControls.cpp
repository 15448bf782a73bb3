/*
 * Turns the session's two marks and its list of manual cuts into buttons, a status line and a row
 * per cut. Button presses go to the session, and its signals lead back to showSession, which reads
 * everything again, so no mark is stored here. Only the list last shown is kept, to avoid
 * rebuilding equal rows. Restoring goes through one function that takes a predicate, for a single
 * cut or for all of them.
 */
#include "inspector/CutControls.hpp"

#include "inspector/DestructiveButton.hpp"
#include "inspector/InspectorStyle.hpp"
#include "inspector/SymbolLabel.hpp"
#include "session/EditorSession.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace ostraline {

namespace {

// In seconds. The status colour and the Remove button share this limit, so with both marks set the
// line is orange exactly when Remove can be pressed.
constexpr double shortestCut = 0.05;

QString seconds(double value) {
    return QString::number(value, 'f', 2) + QStringLiteral("s");
}

// The small control size: the caption font and a narrow margin, so that the row fits the narrowest
// panel.
void makeSmall(QPushButton* button) {
    button->setFont(inspectorStyle::captionFont(button->font()));
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 8px; }"));
}

void setColour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

} // namespace

// The marks may be in either order: in at 4 and out at 1.5 reads "Selected 1.50s – 4.00s (2.50s)".
// An out mark without an in mark still gives the first hint, as the in mark is tested first.
CutControls::Status CutControls::status(std::optional<double> in, std::optional<double> out) {
    if (!in)
        return {QStringLiteral("Drag the playhead on the rail under the video, press Set In, move it further "
                               "along, press Set Out, then Remove."),
                false, false};
    if (!out)
        return {QStringLiteral("In at %1 — now move the playhead and Set Out.").arg(seconds(*in)), true,
                true};
    const double length = std::abs(*out - *in);
    return {QStringLiteral("Selected %1 – %2 (%3)")
                .arg(seconds(std::min(*in, *out)), seconds(std::max(*in, *out)), seconds(length)),
            length > shortestCut, true};
}

bool CutControls::canRemove(std::optional<double> in, std::optional<double> out) {
    return in && out && std::abs(*out - *in) > shortestCut;
}

QString CutControls::spanText(const Span& cut) {
    return seconds(cut.start) + QStringLiteral(" – ") + seconds(cut.end);
}

CutControls::CutControls(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Cut"), parent)
    , session_(session) {
    auto* buttons = new QWidget(this);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(6);
    auto* setIn = new QPushButton(QStringLiteral("Set In"), buttons);
    setIn->setToolTip(QStringLiteral("Mark the start of the stretch to remove, at the playhead (I)"));
    auto* setOut = new QPushButton(QStringLiteral("Set Out"), buttons);
    setOut->setToolTip(QStringLiteral("Mark the end, at the playhead (O)"));
    remove_ = new DestructiveButton(QStringLiteral("Remove"), buttons);
    clear_ = new QPushButton(QStringLiteral("Clear"), buttons);
    for (QPushButton* button : {setIn, setOut, remove_, clear_}) {
        makeSmall(button);
        buttonsLayout->addWidget(button);
    }
    buttonsLayout->addStretch(1);
    addRow(buttons);

    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    addRow(status_);

    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Sunken);
    addRow(divider_);
    list_ = new QWidget(this);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    addRow(list_);
    restoreAll_ = new QPushButton(QStringLiteral("Restore All"), this);
    makeSmall(restoreAll_);
    addRow(restoreAll_);

    // The playhead is read at the moment of the press, not when the button is made.
    connect(setIn, &QPushButton::clicked, this,
            [this] { session_.setSelectionStart(session_.playback()->currentTime()); });
    connect(setOut, &QPushButton::clicked, this,
            [this] { session_.setSelectionEnd(session_.playback()->currentTime()); });
    connect(remove_, &QPushButton::clicked, this, [this] { session_.cutSelection(); });
    connect(clear_, &QPushButton::clicked, this, [this] { session_.clearSelection(); });
    connect(restoreAll_, &QPushButton::clicked, this, [this] { restore([](const Span&) { return true; }); });
    for (auto signal : {&EditorSession::selectionStartChanged, &EditorSession::selectionEndChanged,
                        &EditorSession::documentChanged})
        connect(&session_, signal, this, &CutControls::showSession);
    // Fills the controls from the session at once, since no signal need arrive before the section
    // is first seen.
    showSession();
}

void CutControls::refresh(const Project&) {
    showSession();
}

// Reads both marks and the cuts afresh each time, so it can run after any of the signals, in any
// order, and gives the same result when nothing has changed.
void CutControls::showSession() {
    const std::optional<double> in = session_.selectionStart();
    const std::optional<double> out = session_.selectionEnd();
    remove_->setEnabled(canRemove(in, out));
    // One mark is enough, so that a lone out mark can be cleared too.
    clear_->setVisible(in || out);
    const Status shown = status(in, out);
    status_->setText(shown.text);
    // Both fonts are derived from the section's own font and not from the label's, so repeated
    // switches do not build on each other.
    status_->setFont(shown.numbers ? inspectorStyle::readoutFont(font())
                                   : inspectorStyle::captionFont(font()));
    setColour(*status_, shown.warning ? inspectorStyle::warningText() : inspectorStyle::secondaryText(*this));
    showCuts(session_.manualCuts());
}

// Shows or hides the list's rows, then rebuilds the list if the cuts differ from those last
// listed.
void CutControls::showCuts(const std::vector<Span>& cuts) {
    for (QWidget* row : std::initializer_list<QWidget*>{divider_, list_, restoreAll_})
        setRowShown(row, !cuts.empty());
    // Keeps the existing rows and their buttons when, for example, only a mark has moved. listed_
    // starts empty, so a session without cuts builds nothing.
    if (cuts == listed_) return;
    listed_ = cuts;
    // A row's own restore button may be the sender: the old rows go once it has returned.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // takeAt hands over the layout item but does not delete its widget, so each is disposed of
        // separately. The row is hidden at once because deleteLater waits for the event loop, and
        // it would otherwise linger beside the new rows.
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (const Span& cut : cuts) {
        auto* row = new QWidget(list_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel* times = inspectorStyle::readout(row);
        times->setText(spanText(cut));
        auto* button = new QToolButton(row);
        button->setAutoRaise(true);
        button->setIcon(inspectorSymbol(QStringLiteral("edit-undo")));
        button->setToolTip(QStringLiteral("Restore this stretch"));
        button->setAccessibleName(QStringLiteral("Restore this stretch"));
        layout->addWidget(times);
        layout->addStretch(1);
        layout->addWidget(button);
        rows_->addWidget(row);
        // Copied because the reference ends with the loop, while the button is pressed later.
        // Matching by id picks the right cut even if its place in the list has changed.
        const Uuid id = cut.id;
        connect(button, &QToolButton::clicked, this,
                [this, id] { restore([id](const Span& stored) { return stored.id == id; }); });
    }
}

// The edit comes first, so that the pointer path, the playback and the waveform are all renewed
// from the remaining cuts. The predicate returns true for a cut to take out of the list, which
// puts that stretch back in the video.
void CutControls::restore(const std::function<bool(const Span&)>& restores) {
    if (session_.document())
        session_.editProject([&restores](Project& project) { std::erase_if(project.manualCuts, restores); });
    // Also without a document, as every cut edit does.
    session_.rebuildCursor();
    session_.reloadPlayback(true);
    session_.loadWaveform();
}

} // namespace ostraline
