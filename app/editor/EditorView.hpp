#pragma once
// The whole content of the application's window: up to four one-line banners (capture telemetry, the
// last error, the last retake, missing audio), in that order, over the screen of the session's phase:
// the record screen while idle, the recording screen, the editor while a document is edited (the
// preview beside the inspector in a split view the user can resize) and the export progress screen.
//
// It keeps no state of its own: everything it shows is read from the session when the session says
// it changed, and only the user's actions write (showing a screen writes nothing). The preview gets
// the output-time copy of the project (beats and captions moved through the cuts), made once per
// change of the document, never per frame; a beat moved on the rail comes back in output time and is
// stored in source time. The inspector gets the stored project and is made anew each time the
// editor appears, so it starts on its first tab.
//
// GUI thread.

#include "capture/TelemetryAvailability.hpp"
#include "model/Project.hpp"
#include "model/ZoomBeat.hpp"
#include "trajectory/RetakeSwap.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QSplitter;
class QStackedWidget;

namespace ostraline {

class Banner;
class CanvasPreview;
class EditorSession;
class ExportProgressScreen;
class RecordScreen;
class RecordingScreen;

class EditorView : public QWidget {
    Q_OBJECT
public:
    // Makes the panel beside the preview; the view takes it over.
    using InspectorFactory = std::function<QWidget*(EditorSession& session)>;

    static constexpr int previewMinimumWidth = 520;
    static constexpr int inspectorMinimumWidth = 300;
    static constexpr int inspectorIdealWidth = 330;
    static constexpr int inspectorMaximumWidth = 400;

    // `session` must outlive the view.
    explicit EditorView(EditorSession& session, QWidget* parent = nullptr);
    ~EditorView() override;

    // Until one is set, an empty panel stands in. Takes effect the next time the editor appears, or
    // at once while it shows.
    void setInspectorFactory(InspectorFactory factory);

    // The telemetry banner's text for an availability; none for full telemetry.
    static std::optional<QString> telemetryText(TelemetryAvailability availability);
    // The retake banner's second line: what the swap regenerated, what it did to the hand-edited
    // beats, and whether the captions went.
    static QString summary(const RetakeSwap::Report& report);
    // The preview's project: the stored one moved through the cuts (output time).
    static Project previewProject(const OstralineDocument& document);
    // A beat handed back by the preview (output times) with its times in source time for `project`.
    static ZoomBeat sourceBeat(const Project& project, ZoomBeat beat);

    Banner* telemetryBanner() const { return telemetry_; }
    Banner* errorBanner() const { return error_; }
    Banner* retakeBanner() const { return retake_; }
    Banner* audioBanner() const { return audio_; }
    // The banners shown now, top to bottom.
    std::vector<Banner*> shownBanners() const;

    RecordScreen* recordScreen() const { return record_; }
    RecordingScreen* recordingScreen() const { return recording_; }
    // The editor: the split view with a document, an empty area without one.
    QWidget* editorScreen() const;
    QSplitter* splitter() const { return splitter_; }
    CanvasPreview* preview() const { return preview_; }
    // The panel beside the preview; none while the editor is not on screen.
    QWidget* inspector() const { return inspector_; }
    ExportProgressScreen* exportScreen() const { return export_; }
    // The screen shown below the banners.
    QWidget* currentScreen() const;

private:
    void refreshTelemetryBanner();
    void refreshBanners();
    void refreshPhase();
    void refreshDocument();
    void refreshEditor();
    void dropInspector();
    void updateBeat(const ZoomBeat& beat);

    EditorSession& session_;
    InspectorFactory inspectorFactory_;
    Banner* telemetry_;
    Banner* error_;
    Banner* retake_;
    Banner* audio_;
    QStackedWidget* screens_;
    RecordScreen* record_;
    RecordingScreen* recording_;
    QStackedWidget* editor_;
    QWidget* empty_;
    QSplitter* splitter_;
    CanvasPreview* preview_;
    QPointer<QWidget> inspector_;
    ExportProgressScreen* export_;
};

} // namespace ostraline
