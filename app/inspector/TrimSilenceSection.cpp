/*
 * Moves trimming settings between the project and the rows. refresh() passes a project's settings
 * to show(), which keeps them in shown_ and sets the rows from them; a control's change goes back
 * through setSilence(), which hands the result to the session and shows it again. The session's
 * signals reach only showSession(), which updates the analysis row and the summary.
 */
#include "inspector/TrimSilenceSection.hpp"

#include "editor/ContinuousSlider.hpp"
#include "inspector/BusyIndicator.hpp"
#include "inspector/SymbolLabel.hpp"
#include "session/EditorSession.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace ostraline {

QString TrimSilenceSection::gapNote(double minimumSilence) {
    return QStringLiteral("Gaps under %1s are left alone.").arg(QString::number(minimumSilence, 'f', 1));
}

TrimSilenceSection::TrimSilenceSection(EditorSession& session, QWidget* parent)
    : InspectorSection(QStringLiteral("Trim silence"), parent)
    , session_(session)
    , enabled_(new QCheckBox(QStringLiteral("Remove dead air"), this)) {
    enabled_->setToolTip(QStringLiteral("Cuts long pauses, and moves zoom beats and captions with them"));
    addRow(enabled_);
    sensitivity_ = addSlider(QStringLiteral("Sensitivity"), 0.02, 0.3, [this](double value) {
        setSilence([value](SilenceTrim& silence) { silence.threshold = value; });
    });
    shortestGap_ = addSlider(QStringLiteral("Shortest gap"), 0.3, 3.0, [this](double value) {
        setSilence([value](SilenceTrim& silence) { silence.minimumSilence = value; });
    });
    gapNote_ = addNote();

    analysis_ = new QWidget(this);
    auto* analysisLayout = new QHBoxLayout(analysis_);
    analysisLayout->setContentsMargins(0, 0, 0, 0);
    reanalyse_ = new QPushButton(QStringLiteral("Re-analyse"), analysis_);
    analysing_ = new BusyIndicator(QStringLiteral("Analysing audio…"), analysis_);
    analysisLayout->addWidget(reanalyse_);
    analysisLayout->addWidget(analysing_);
    analysisLayout->addStretch(1);
    addRow(analysis_);
    summary_ = new SymbolLabel(QStringLiteral("edit-cut"), SymbolLabel::Kind::note, this);
    addRow(summary_);

    // clicked() is not emitted by setChecked(), so show() setting the switch does not come back
    // here as an edit.
    connect(enabled_, &QCheckBox::clicked, this,
            [this](bool on) { setSilence([on](SilenceTrim& silence) { silence.isEnabled = on; }); });
    connect(reanalyse_, &QPushButton::clicked, this, [this] { session_.analyseSilence(); });
    connect(&session_, &EditorSession::isAnalysingSilenceChanged, this, &TrimSilenceSection::showSession);
    connect(&session_, &EditorSession::documentChanged, this, &TrimSilenceSection::showSession);
    // Comes last because show() uses the rows made above; they show the defaults in shown_ until
    // the first refresh().
    show(shown_);
}

void TrimSilenceSection::refresh(const Project& project) {
    show(project.audio.silence);
}

void TrimSilenceSection::show(const SilenceTrim& silence) {
    shown_ = silence;
    {
        const QSignalBlocker quiet(enabled_);
        enabled_->setChecked(silence.isEnabled);
    }
    sensitivity_->setValue(silence.threshold);
    shortestGap_->setValue(silence.minimumSilence);
    gapNote_->setText(gapNote(silence.minimumSilence));
    // While trimming is off only the switch is there; the stored values stay.
    for (QWidget* row : std::initializer_list<QWidget*>{sensitivity_, shortestGap_, gapNote_, analysis_})
        setRowShown(row, silence.isEnabled);
    showSession();
}

void TrimSilenceSection::showSession() {
    const bool analysing = session_.isAnalysingSilence();
    // Exactly one of the two is visible, so this row cannot start an analysis while one runs.
    reanalyse_->setVisible(!analysing);
    analysing_->setVisible(analysing);
    const std::optional<QString> summary = session_.trimSummary();
    summary_->setText(summary.value_or(QString()));
    // Without a summary the whole row goes, instead of leaving its symbol beside an empty text.
    setRowShown(summary_, shown_.isEnabled && summary.has_value());
}

void TrimSilenceSection::setSilence(const std::function<void(SilenceTrim&)>& change) {
    // The copy carries the fields that the change leaves alone: with a threshold of 0.1 and a
    // shortest gap of 0.8 shown, moving the gap to 1.2 sends 0.1 and 1.2.
    SilenceTrim silence = shown_;
    change(silence);
    session_.setSilence(silence);
    // Without a document nothing was stored: the rows keep showing the project's settings.
    show(session_.document() ? silence : SilenceTrim(shown_));
}

} // namespace ostraline
