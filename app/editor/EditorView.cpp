/*
 * Builds the widgets once in the constructor and afterwards only refreshes them from the session.
 * An outer stack picks the screen for the phase; inside its editor page a second stack picks the
 * split view or an empty area. The session's signals lead to the refresh functions, which read the
 * current values again and so can run repeatedly. Phase and document changes both end in
 * refreshEditor, which makes the inspector when editing begins and drops it when editing ends.
 * User actions in the preview and the retake banner go to the session instead of changing widgets
 * here.
 */
#include "editor/EditorView.hpp"

#include "editor/Banner.hpp"
#include "editor/CanvasPreview.hpp"
#include "editor/EditorColours.hpp"
#include "editor/EditorStyle.hpp"
#include "editor/ExportProgressScreen.hpp"
#include "editor/RecordScreen.hpp"
#include "editor/RecordingScreen.hpp"
#include "session/EditorSession.hpp"

#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace ostraline {
namespace {

// Digits without group separators, whatever the locale: 1200 gives "1200".
QString count(int value) {
    return QString::number(value);
}

} // namespace

// The members are initialised in the order the header declares them, and several are parents of
// later ones: screens_ has to exist before record_, editor_ before splitter_, and splitter_ before
// preview_. Keep that order when adding a widget.
EditorView::EditorView(EditorSession& session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , telemetry_(new Banner(this))
    , error_(new Banner(this))
    , retake_(new Banner(this))
    , audio_(new Banner(this))
    , screens_(new QStackedWidget(this))
    , record_(new RecordScreen(session, screens_))
    , recording_(new RecordingScreen(session, screens_))
    , editor_(new QStackedWidget(screens_))
    , empty_(new QWidget(editor_))
    , splitter_(new QSplitter(Qt::Horizontal, editor_))
    , preview_(new CanvasPreview(session, splitter_))
    , export_(new ExportProgressScreen(screens_)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The order of this list is the order on screen. A hidden banner takes no room in the layout,
    // so the screens move up when none is shown.
    for (Banner* banner : {telemetry_, error_, retake_, audio_}) {
        banner->hide();
        column->addWidget(banner);
    }
    column->addWidget(screens_, 1);

    telemetry_->setSymbol("dialog-warning", QStyle::SP_MessageBoxWarning);
    telemetry_->setTint(editorStyle::yellow());
    error_->setSymbol("dialog-error", QStyle::SP_MessageBoxCritical);
    error_->setTint(editorStyle::red());
    retake_->setText(QStringLiteral("Recording replaced — canvas, cursor and caption styling kept."));
    retake_->addDismiss();
    audio_->setSymbol("microphone-sensitivity-muted", QStyle::SP_MediaVolumeMuted);
    audio_->setTint(editorStyle::yellow());

    screens_->addWidget(record_);
    screens_->addWidget(recording_);
    screens_->addWidget(editor_);
    screens_->addWidget(export_);
    editor_->addWidget(empty_);
    editor_->addWidget(splitter_);
    preview_->setMinimumWidth(previewMinimumWidth);
    splitter_->addWidget(preview_);
    // Extra width goes to the preview; refreshEditor gives the inspector a stretch of 0, so
    // resizing the window leaves the panel's width mostly alone.
    splitter_->setStretchFactor(0, 1);
    splitter_->setChildrenCollapsible(false);

    preview_->setOnUpdateBeat([this](const ZoomBeat& beat) { updateBeat(beat); });
    preview_->setOnDeleteBeat([this](const Uuid& id) { session_.deleteBeat(id); });
    preview_->setOnAddBeat([this](double time) { session_.addBeat(time); });
    // Clears the report in the session instead of hiding the banner: while the session still held
    // a report, the next refreshBanners would show the banner again.
    connect(retake_, &Banner::dismissed, this, [this] { session_.setRetakeReport(std::nullopt); });

    connect(&session_, &EditorSession::phaseChanged, this, [this] {
        refreshTelemetryBanner();
        refreshBanners();
        refreshPhase();
    });
    // The preview gets its project before refreshEditor can bring the split view forward, so it
    // does not appear with the previous document's picture.
    connect(&session_, &EditorSession::documentChanged, this, [this] {
        refreshBanners();
        refreshDocument();
        refreshEditor();
    });
    // The list deduces one element type, so a signal added here must have the same signature as
    // the others.
    for (auto changed : {&EditorSession::lastErrorChanged, &EditorSession::retakeReportChanged,
                         &EditorSession::audioTrackCountChanged, &EditorSession::capturedWithAudioChanged})
        connect(&session_, changed, this, &EditorView::refreshBanners);
    // The signals report later changes only, so the present state is read once here. No inspector
    // factory can be set yet; if the session is already editing, a plain panel is made and
    // setInspectorFactory replaces it.
    refreshTelemetryBanner();
    refreshBanners();
    refreshDocument();
    refreshPhase();
}

EditorView::~EditorView() = default;

void EditorView::setInspectorFactory(InspectorFactory factory) {
    inspectorFactory_ = std::move(factory);
    // The old panel has to go first, because refreshEditor returns early while an inspector
    // exists. Outside the editor both calls leave no panel, and the factory waits for the next
    // appearance.
    dropInspector();
    refreshEditor();
}

std::optional<QString> EditorView::telemetryText(TelemetryAvailability availability) {
    switch (availability) {
    case TelemetryAvailability::full:
        return std::nullopt;
    case TelemetryAvailability::positionOnly:
        return QStringLiteral("Cursor positions only: this X server offers no RECORD extension, so clicks "
                              "and keys are not logged.");
    case TelemetryAvailability::none:
        return QStringLiteral("Auto-zoom is unavailable for this capture source.");
    }
    return std::nullopt;
}

// With 3 regenerated beats, 2 remapped ones and a take that grew from 10 to 12 seconds, the ratio
// is 1.2 and the line reads "3 zoom beats regenerated from the new take · 2 hand-edited moved to
// 120% of their old timing — worth checking".
QString EditorView::summary(const RetakeSwap::Report& report) {
    QStringList parts;
    parts << count(report.regeneratedBeats) + QStringLiteral(" zoom ") +
                 (report.regeneratedBeats == 1 ? QStringLiteral("beat") : QStringLiteral("beats")) +
                 QStringLiteral(" regenerated from the new take");
    if (report.remappedBeats >= 1) {
        // Without a positive previous duration there is nothing to divide by; the change then
        // counts as 0 and the beats are reported as kept.
        const bool measured = report.previousDuration > 0;
        const double ratio = measured ? report.newDuration / report.previousDuration : 1;
        const double change = measured ? std::abs(ratio - 1) : 0;
        // A difference of up to 2% is not mentioned: 10 seconds becoming 10.1 gives a change of
        // 0.01 and reads as "kept".
        if (change > 0.02) {
            const QString percentage = QString::asprintf("%.0f%%", ratio * 100);
            parts << count(report.remappedBeats) + QStringLiteral(" hand-edited moved to ") + percentage +
                         QStringLiteral(" of their old timing — worth checking");
        } else {
            parts << count(report.remappedBeats) + QStringLiteral(" hand-edited kept");
        }
    }
    if (report.captionsCleared) parts << QStringLiteral("captions cleared, regenerate them");
    return parts.join(QStringLiteral(" · "));
}

Project EditorView::previewProject(const OstralineDocument& document) {
    // The moved telemetry is not used here (the session builds the pointer path itself), so none is
    // handed in to be moved.
    return document.project.applyingTrim({}).project;
}

// Start and end are mapped separately, so a beat that spans a cut grows in source time: with
// source seconds 2 to 5 cut out, output 1 to 4 becomes source 1 to 7.
ZoomBeat EditorView::sourceBeat(const Project& project, ZoomBeat beat) {
    const TimeMap trim = project.effectiveTrim();
    if (trim.isIdentity()) return beat;
    beat.start = trim.sourceTimeForOutput(beat.start);
    beat.end = trim.sourceTimeForOutput(beat.end);
    return beat;
}

std::vector<Banner*> EditorView::shownBanners() const {
    std::vector<Banner*> shown;
    // Uses isHidden, not isVisible: the latter is false for every child while the window itself is
    // not on screen.
    for (Banner* banner : {telemetry_, error_, retake_, audio_})
        if (!banner->isHidden()) shown.push_back(banner);
    return shown;
}

QWidget* EditorView::editorScreen() const {
    return editor_;
}

QWidget* EditorView::currentScreen() const {
    return screens_->currentWidget();
}

void EditorView::refreshTelemetryBanner() {
    // Asking costs a connection to the X server, so it is asked when the phase changes (a recording
    // starts or ends, a project opens) rather than on every edit: the availability is not observed.
    const std::optional<QString> telemetry = telemetryText(session_.capturer().telemetryAvailability());
    telemetry_->setText(telemetry.value_or(QString()));
    telemetry_->setVisible(telemetry.has_value());
}

void EditorView::refreshBanners() {
    const std::optional<QString>& error = session_.lastError();
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());

    if (const std::optional<RetakeSwap::Report>& report = session_.retakeReport()) {
        const bool review = report->needsReview();
        // Symbol and tint are set in both cases because one banner serves successive reports;
        // otherwise a warning's look would stay on a later, harmless report.
        retake_->setSymbol(review ? "dialog-warning" : "emblem-ok",
                           review ? QStyle::SP_MessageBoxWarning : QStyle::SP_DialogApplyButton);
        retake_->setTint(review ? editorColours::orange() : editorStyle::green());
        retake_->setDetail(summary(*report));
        retake_->show();
    } else {
        retake_->hide();
    }

    const std::optional<QString> warning = session_.audioWarning();
    audio_->setText(warning.value_or(QString()));
    audio_->setVisible(warning.has_value());
}

void EditorView::refreshPhase() {
    const EditorSession::Phase phase = session_.phase();
    switch (phase.kind()) {
    case EditorSession::Phase::Kind::idle:
        screens_->setCurrentWidget(record_);
        break;
    case EditorSession::Phase::Kind::recording:
        screens_->setCurrentWidget(recording_);
        break;
    case EditorSession::Phase::Kind::editing:
        screens_->setCurrentWidget(editor_);
        break;
    case EditorSession::Phase::Kind::exporting:
        // Set before the switch, so the screen does not come up showing the progress of an earlier
        // export.
        export_->setProgress(phase.progress());
        screens_->setCurrentWidget(export_);
        break;
    }
    // Needed after the other phases too: leaving the editor is what drops the inspector.
    refreshEditor();
}

void EditorView::refreshDocument() {
    const std::optional<OstralineDocument>& document = session_.document();
    preview_->setProject(document ? std::optional<Project>(previewProject(*document)) : std::nullopt);
}

// The editor needs both the editing phase and a document, and either can change first, so both
// signals lead here.
void EditorView::refreshEditor() {
    const bool editing =
        session_.phase().kind() == EditorSession::Phase::Kind::editing && session_.document().has_value();
    editor_->setCurrentWidget(editing ? static_cast<QWidget*>(splitter_) : empty_);
    if (!editing) {
        // Coming back to the editor starts the panel again.
        dropInspector();
        return;
    }
    // Edits to the document also arrive here; keeping the existing panel preserves its state and
    // the widths the user dragged.
    if (inspector_) return;
    QWidget* panel = inspectorFactory_ ? inspectorFactory_(session_) : new QWidget;
    panel->setMinimumWidth(inspectorMinimumWidth);
    panel->setMaximumWidth(inspectorMaximumWidth);
    splitter_->addWidget(panel);
    splitter_->setStretchFactor(splitter_->indexOf(panel), 0);
    inspector_ = panel;
    // The splitter may not have been laid out yet and report a small width, so at least 520 + 330
    // = 850 is assumed. A width of 1200 gives the preview 870 and the inspector 330.
    const int total = std::max(splitter_->width(), previewMinimumWidth + inspectorIdealWidth);
    splitter_->setSizes({total - inspectorIdealWidth, inspectorIdealWidth});
}

void EditorView::dropInspector() {
    if (!inspector_) return;
    // It may be the panel whose button led here: it leaves the split view now and is deleted once
    // control is back in the event loop.
    QWidget* panel = inspector_;
    // Cleared now, since the QPointer would become null only at the delayed deletion; until then
    // refreshEditor would take the old panel for a live one and make no new one.
    inspector_ = nullptr;
    panel->hide();
    panel->setParent(nullptr);
    panel->deleteLater();
}

void EditorView::updateBeat(const ZoomBeat& beat) {
    if (!session_.document()) return;
    // The beat is converted with the trim of the very project being edited, which is the one it is
    // stored in.
    session_.editProject([&beat](Project& project) { project.camera.update(sourceBeat(project, beat)); });
}

} // namespace ostraline
