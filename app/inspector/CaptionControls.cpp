/*
 * Switches the captions section between its three layouts and carries edits between the controls
 * and the open document's caption track. A refresh copies the project's track into shown_, which
 * then decides the layout together with the session's transcribing state; session signals rerun
 * that choice without touching shown_. Style changes go through setStyle to editTrack, which
 * writes to the document and refreshes from the result, so the next change starts from what was
 * stored.
 */
#include "inspector/CaptionControls.hpp"

#include "editor/ContinuousSlider.hpp"
#include "inspector/BusyIndicator.hpp"
#include "inspector/DestructiveButton.hpp"
#include "inspector/InspectorStyle.hpp"
#include "inspector/SegmentedPicker.hpp"
#include "inspector/SymbolLabel.hpp"
#include "session/EditorSession.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace ostraline {

namespace {

// The order here is the order of the segments: the same index is used to add them, to read a press
// and to select the current one.
constexpr auto positions = allCases<CaptionStyle::Position>();

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

} // namespace

// With a document, an uncounted movie and a language, the button is enabled; a count of 0 disables
// it and changes the note. Without a document the "no audio track" note appears too. A lack of
// languages only disables the button, since the warning row explains that case.
CaptionControls::Generation CaptionControls::generation(bool hasDocument, std::optional<int> audioTrackCount,
                                                        bool hasLocales) {
    // The open document's own movie decides, not how the last recording was set up: a project
    // opened after a recording without sound may well have a voice. An uncounted movie may.
    const bool hasAudio = hasDocument && audioTrackCount.value_or(1) > 0;
    return {hasAudio && hasLocales, hasAudio
                                        ? QStringLiteral("Transcribed on this computer. Nothing is uploaded.")
                                        : QStringLiteral("This recording has no audio track.")};
}

QString CaptionControls::lineCount(std::size_t cues) {
    return QStringLiteral("%1 lines").arg(static_cast<qulonglong>(cues));
}

CaptionControls::CaptionControls(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Captions"), parent)
    , session_(session) {
    // The track layout.
    showCaptions_ = new QCheckBox(QStringLiteral("Show captions"), this);
    addRow(showCaptions_);
    highlight_ = new QCheckBox(QStringLiteral("Highlight each word"), this);
    addRow(highlight_);
    position_ = new SegmentedPicker(this);
    for (const CaptionStyle::Position position : positions)
        position_->addSegment(text(displayName(position)));
    addRow(QStringLiteral("Position"), position_);
    size_ = addSlider(QStringLiteral("Size"), 0.03, 0.1, [this](double value) {
        setStyle([value](CaptionStyle& style) { style.fontScale = value; });
    });
    auto* linesRow = new QWidget(this);
    auto* linesLayout = new QHBoxLayout(linesRow);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    lines_ = inspectorStyle::note(QString(), linesRow);
    lines_->setWordWrap(false);
    auto* remove = new DestructiveButton(QStringLiteral("Remove"), linesRow);
    linesLayout->addWidget(lines_);
    linesLayout->addStretch(1);
    linesLayout->addWidget(remove);
    addRow(linesRow);
    // The container linesRow is listed, not the label inside it, because the container is what was
    // added as a row.
    trackRows_ = {showCaptions_, highlight_, position_, size_, linesRow};

    connect(showCaptions_, &QCheckBox::clicked, this,
            [this](bool on) { editTrack([on](CaptionTrack& track) { track.isEnabled = on; }); });
    connect(highlight_, &QCheckBox::clicked, this,
            [this](bool on) { setStyle([on](CaptionStyle& style) { style.highlightPerWord = on; }); });
    connect(position_, &SegmentedPicker::activated, this, [this](int index) {
        const auto position = positions.at(static_cast<std::size_t>(index));
        setStyle([position](CaptionStyle& style) { style.position = position; });
    });
    // The document is checked at the press, as it may have lost its track since the last refresh.
    // After the reset the refresh empties shown_, which leaves the track layout.
    connect(remove, &QPushButton::clicked, this, [this] {
        const auto& document = session_.document();
        if (!document || !document->project.captions) return;
        session_.editProject([](Project& project) { project.captions.reset(); });
        refresh(session_.document()->project);
    });

    // The progress layout.
    progress_ = new BusyIndicator(QStringLiteral("Transcribing on device…"), this);
    addRow(progress_);

    // The generation layout.
    noLanguage_ = new SymbolLabel(QStringLiteral("dialog-warning"), SymbolLabel::Kind::warning, this);
    noLanguage_->setText(
        QStringLiteral("No speech recognition language is installed. Install a PocketSphinx model "
                       "(Debian: pocketsphinx-en-us), then relaunch."));
    addRow(noLanguage_);
    language_ = new QComboBox(this);
    language_->setToolTip(QStringLiteral("Only languages with an installed speech model are listed"));
    addRow(QStringLiteral("Language"), language_);
    generate_ = new QPushButton(QStringLiteral("Generate Captions"), this);
    addRow(generate_);
    note_ = addNote();
    // The language box and the warning are left out because only one of them may appear at a time;
    // showLocales shows or hides those two.
    generationRows_ = {generate_, note_};
    // Each item carries its locale's identifier as data, so the choice does not depend on the name
    // shown or on the item's position in the session's list.
    connect(language_, &QComboBox::activated, this, [this](int index) {
        session_.setCaptionLocale(Locale(language_->itemData(index).toString().toStdString()));
    });
    connect(generate_, &QPushButton::clicked, this, [this] { session_.generateCaptions(); });

    // A braced list like this needs signals of one type; a signal with other arguments needs a
    // connect of its own.
    for (auto signal : {&EditorSession::isTranscribingChanged, &EditorSession::captionLocaleChanged,
                        &EditorSession::captionLocalesChanged, &EditorSession::audioTrackCountChanged,
                        &EditorSession::documentChanged})
        connect(&session_, signal, this, &CaptionControls::showSessionState);
    // Comes last because it touches controls of all three layouts. No project has been shown yet,
    // so this gives the progress or the generation layout, never the track layout.
    showSessionState();
}

// shown_ is a copy, so the controls can still be put back to it when the document no longer has a
// track.
void CaptionControls::refresh(const Project& project) {
    shown_ = project.captions;
    if (shown_) showTrack(*shown_);
    showSessionState();
}

void CaptionControls::showTrack(const CaptionTrack& track) {
    {
        // Setting the boxes from the project must not be reported as a change made by the user.
        const QSignalBlocker quietShow(showCaptions_);
        const QSignalBlocker quietHighlight(highlight_);
        showCaptions_->setChecked(track.isEnabled);
        highlight_->setChecked(track.style.highlightPerWord);
    }
    const auto at = std::find(positions.begin(), positions.end(), track.style.position);
    // A position that is not among the segments selects none (-1) instead of a wrong one.
    position_->setCurrentIndex(at == positions.end() ? -1 : static_cast<int>(at - positions.begin()));
    size_->setValue(track.style.fontScale);
    lines_->setText(lineCount(track.cues.size()));
}

// Runs after every refresh and session signal. layout_ must be set first, since the row visibility
// below and showLocales read it.
void CaptionControls::showSessionState() {
    // The track layout follows the shown project, so it stays while a new transcription runs.
    layout_ = shown_ ? Layout::track : session_.isTranscribing() ? Layout::progress : Layout::generation;
    for (QWidget* row : trackRows_)
        setRowShown(row, layout_ == Layout::track);
    setRowShown(progress_, layout_ == Layout::progress);
    for (QWidget* row : generationRows_)
        setRowShown(row, layout_ == Layout::generation);
    showLocales();
    const Generation state = generation(session_.document().has_value(), session_.audioTrackCount(),
                                        !session_.captionLocales().empty());
    generate_->setEnabled(state.enabled);
    note_->setText(state.note);
}

// Rebuilds the language list only when it differs from the session's, so that frequent session
// signals leave an unchanged list alone. Outside the generation layout both rows are hidden, but
// the list is still kept up to date.
void CaptionControls::showLocales() {
    const std::vector<Locale>& locales = session_.captionLocales();
    const bool generating = layout_ == Layout::generation;
    setRowShown(noLanguage_, generating && locales.empty());
    setRowShown(language_, generating && !locales.empty());
    // Clearing, filling and selecting would otherwise emit index changes that no user made.
    const QSignalBlocker quiet(language_);
    // Equal means the same number of items with the same identifiers in the same order; the loop
    // stops at the first difference.
    bool same = language_->count() == static_cast<int>(locales.size());
    for (int i = 0; same && i < language_->count(); ++i)
        same = language_->itemData(i).toString().toStdString() ==
               locales[static_cast<std::size_t>(i)].identifier;
    if (!same) {
        language_->clear();
        // Each language by its own name, else by its identifier.
        for (const Locale& locale : locales)
            language_->addItem(QString::fromStdString(locale.name()),
                               QString::fromStdString(locale.identifier));
    }
    // Done even for an unchanged list, as the session's locale may have changed alone. A locale
    // that is not listed gives -1, which leaves the box without a selection.
    language_->setCurrentIndex(
        language_->findData(QString::fromStdString(session_.captionLocale().identifier)));
}

// Three cases: a document with a track is edited and shown again; without one, a control the user
// has just moved is put back to the shown track; with no shown track either, nothing happens.
void CaptionControls::editTrack(const std::function<void(CaptionTrack&)>& change) {
    const auto& document = session_.document();
    if (document && document->project.captions) {
        session_.editProject([&change](Project& project) { change(*project.captions); });
        // The document is asked for again so that the refresh shows the project as it is after the
        // edit.
        refresh(session_.document()->project);
    } else if (shown_) {
        showTrack(*shown_); // nothing written: keep showing the project's track
    }
}

// For example, dragging the size to 0.05 writes a whole style with fontScale 0.05 and the other
// fields as last shown. The change is built before the edit and passed by reference, so it relies
// on editProject applying it before returning.
void CaptionControls::setStyle(const std::function<void(CaptionStyle&)>& change) {
    if (!shown_) return;
    // The shown style with the one field changed; the fields without a control go back as shown.
    CaptionStyle style = shown_->style;
    change(style);
    editTrack([&style](CaptionTrack& track) { track.style = style; });
}

} // namespace ostraline
