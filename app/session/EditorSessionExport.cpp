// Export from the session: the presets offered for the canvas, and one export at a time on a worker
// with its progress carried to the GUI thread.

#include "export/Exporter.hpp"
#include "model/EnumCases.hpp"
#include "session/EditorSession.hpp"

#include <QCoreApplication>
#include <QPointer>

namespace ostraline {

std::vector<ExportPreset> EditorSession::matchingPresets() const {
    if (!document_) return ExportPreset::all();
    std::vector<ExportPreset> presets;
    for (const auto& preset : ExportPreset::all())
        if (preset.ratio() == document_->project.canvas.ratio) presets.push_back(preset);
    return presets;
}

std::vector<ExportPreset> EditorSession::mismatchedPresets() const {
    if (!document_) return {};
    std::vector<ExportPreset> presets;
    for (const auto& preset : ExportPreset::all())
        if (preset.ratio() != document_->project.canvas.ratio) presets.push_back(preset);
    return presets;
}

QString EditorSession::exportFileName(const Project& project, const ExportPreset& preset) {
    const std::string_view extension = rawValue(preset.container);
    return QString::fromStdString(project.name) + QStringLiteral(".") +
           QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
}

void EditorSession::exportPreset(const ExportPreset& preset) {
    // A second export beside the first would interleave both progress streams, and the first to end
    // would return to editing while the other still writes.
    if (!document_ || isExportRunning_) return;
    // Later edits belong to the next export.
    OstralineDocument document = *document_;
    playback_->pause();
    const auto to = fileChooser_(
        FileRequest{FileRequest::Kind::exportDestination, exportFileName(document.project, preset)});
    if (!to || isExportRunning_) return;
    isExportRunning_ = true;
    setPhase(Phase::exporting(0));
    setLastError(std::nullopt);
    runTask(exportTask(std::move(document), preset, *to));
}

QCoro::Task<> EditorSession::exportTask(OstralineDocument document, ExportPreset preset, Url to) {
    const QPointer<EditorSession> alive(this);
    // The exporter reports on its own thread; each report becomes one call queued to the GUI thread,
    // in order, and the last is queued before the export returns, so it lands before editing is set.
    // The application object is the target because it outlives the session; the session is looked
    // at only on the GUI thread.
    auto onProgress = [alive](const Exporter::Progress& progress) {
        const double fraction = progress.fraction();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, fraction] {
                if (alive && alive->isExportRunning_) alive->setPhase(Phase::exporting(fraction));
            },
            Qt::QueuedConnection);
    };
    std::exception_ptr failure;
    try {
        auto write = [document = std::move(document), preset, to, onProgress,
                      stop = exportStop_.source.get_token()] {
            return Exporter().exportProject(document.project, document.telemetry(), preset, to, onProgress,
                                            stop);
        };
        co_await onWorker(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    isExportRunning_ = false;
    if (failure)
        setLastError(describe(failure));
    else
        setLastExportURL(to);
    setPhase(Phase::editing());
}

} // namespace ostraline
