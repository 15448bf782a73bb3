#pragma once
// The editor's one state object: the open document, the phase that decides which screen the window
// shows, the editor's marks and selections, the values derived from the document for the preview
// (pointer path, waveform, number of audio tracks) and the two long-lived services, the playback
// engine and the screen capturer. Views read its properties and are told of changes; they change the
// document through the edit path; every user action that goes beyond one setting is one of its
// operations. It is the one bridge between the views and the engine: engine errors never leave it,
// each becomes the one line of `lastError`.
//
// Notification: assigning a value equal to the stored one notifies nobody; every assignment of
// `phase`, `document` and `cursorSampler` notifies. Times are seconds; the marks and the cursor path
// are on the output time line (after cuts), the document in source time.
//
// GUI thread. Waiting operations are tasks on the GUI thread (see Tasks.hpp); the capturer's start and
// stop run one at a time on a thread of their own.

#include "captions/Locale.hpp"
#include "capture/X11ScreenCapturer.hpp"
#include "export/ExportPreset.hpp"
#include "model/CaptionStyle.hpp"
#include "model/OstralineDocument.hpp"
#include "model/TimeMap.hpp"
#include "model/Url.hpp"
#include "model/Uuid.hpp"
#include "session/CancellationToken.hpp"
#include "session/DocumentTag.hpp"
#include "session/FileChooser.hpp"
#include "session/PlaybackEngine.hpp"
#include "session/SerialWorker.hpp"
#include "session/TaskTracker.hpp"
#include "session/Tasks.hpp"
#include "trajectory/CursorSampler.hpp"
#include "trajectory/RetakeSwap.hpp"

#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>
#include <vector>

class QScreen;

namespace ostraline {

class EditorSession : public QObject {
    Q_OBJECT
public:
    // The stage of work: idle (the record screen), recording, editing, or exporting with the export's
    // progress from 0 to 1. No equality of its own: readers test the kind.
    class Phase {
    public:
        enum class Kind { idle, recording, editing, exporting };

        static Phase idle() { return Phase(Kind::idle, 0); }
        static Phase recording() { return Phase(Kind::recording, 0); }
        static Phase editing() { return Phase(Kind::editing, 0); }
        static Phase exporting(double progress) { return Phase(Kind::exporting, progress); }

        Phase()
            : Phase(Kind::idle, 0) {}
        Kind kind() const { return kind_; }
        // The export's progress; 0 in the other phases.
        double progress() const { return progress_; }

    private:
        Phase(Kind kind, double progress)
            : kind_(kind)
            , progress_(progress) {}
        Kind kind_;
        double progress_;
    };

    struct Options {
        // The engine's audio driver ("null" in tests).
        PlaybackEngine::Options playback;
        // The X display the capturer records; empty: $DISPLAY.
        std::string display;
        // The folder of the installed speech models (one folder per language); empty: the system's.
        std::filesystem::path speechModels = {};
    };

    // Refresh steps that read the audio ask for this many waveform buckets.
    static constexpr int waveformBuckets = 600;

private:
    // The observable state, in this order.
    Q_PROPERTY(ostraline::EditorSession::Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(std::optional<ostraline::OstralineDocument> document READ document NOTIFY documentChanged)
    Q_PROPERTY(std::optional<ostraline::Url> packageURL READ packageURL NOTIFY packageURLChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(std::optional<ostraline::Url> lastExportURL READ lastExportURL NOTIFY lastExportURLChanged)
    Q_PROPERTY(bool capturesSystemAudio READ capturesSystemAudio WRITE setCapturesSystemAudio NOTIFY
                   capturesSystemAudioChanged)
    Q_PROPERTY(bool capturesMicrophone READ capturesMicrophone WRITE setCapturesMicrophone NOTIFY
                   capturesMicrophoneChanged)
    Q_PROPERTY(ostraline::PlaybackEngine* playback READ playback CONSTANT)
    Q_PROPERTY(std::shared_ptr<const ostraline::CursorSampler> cursorSampler READ cursorSampler NOTIFY
                   cursorSamplerChanged)
    Q_PROPERTY(
        bool isRenderingAudioPreview READ isRenderingAudioPreview NOTIFY isRenderingAudioPreviewChanged)
    Q_PROPERTY(std::optional<double> selectionStart READ selectionStart WRITE setSelectionStart NOTIFY
                   selectionStartChanged)
    Q_PROPERTY(
        std::optional<double> selectionEnd READ selectionEnd WRITE setSelectionEnd NOTIFY selectionEndChanged)
    Q_PROPERTY(std::vector<float> waveform READ waveform NOTIFY waveformChanged)
    Q_PROPERTY(std::optional<ostraline::Uuid> selectedBeat READ selectedBeat WRITE setSelectedBeat NOTIFY
                   selectedBeatChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(
        ostraline::Locale captionLocale READ captionLocale WRITE setCaptionLocale NOTIFY captionLocaleChanged)
    Q_PROPERTY(std::vector<ostraline::Locale> captionLocales READ captionLocales NOTIFY captionLocalesChanged)
    Q_PROPERTY(std::optional<ostraline::RetakeSwap::Report> retakeReport READ retakeReport WRITE
                   setRetakeReport NOTIFY retakeReportChanged)
    Q_PROPERTY(bool capturedWithAudio READ capturedWithAudio NOTIFY capturedWithAudioChanged)
    Q_PROPERTY(bool isAnalysingSilence READ isAnalysingSilence NOTIFY isAnalysingSilenceChanged)
    Q_PROPERTY(std::optional<int> audioTrackCount READ audioTrackCount NOTIFY audioTrackCountChanged)
    // Opening and saving: true while a package is read or written.
    Q_PROPERTY(bool isOpening READ isOpening NOTIFY isOpeningChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)

public:
    // Makes the playback engine and the capturer, and asks the transcriber for its default and its
    // on-device caption locales (once; never refreshed).
    explicit EditorSession(QObject* parent = nullptr);
    explicit EditorSession(Options options, QObject* parent = nullptr);
    ~EditorSession() override;

    // --- state ---
    Phase phase() const { return phase_; }
    // Read it here; change it through the edit path.
    const std::optional<OstralineDocument>& document() const { return document_; }
    const std::optional<Url>& packageURL() const { return packageURL_; }
    // The one user-visible error line; none when there is nothing to say.
    const std::optional<QString>& lastError() const { return lastError_; }
    const std::optional<Url>& lastExportURL() const { return lastExportURL_; }
    bool capturesSystemAudio() const { return capturesSystemAudio_; }
    bool capturesMicrophone() const { return capturesMicrophone_; }
    // Lives as long as the session.
    PlaybackEngine* playback() const { return playback_.get(); }
    // Lives as long as the session; views read only its telemetry availability.
    const X11ScreenCapturer& capturer() const { return *capturer_; }
    // The pointer path of the open document in output time; none without input events after cuts.
    const std::shared_ptr<const CursorSampler>& cursorSampler() const { return cursorSampler_; }
    bool isRenderingAudioPreview() const { return isRenderingAudioPreview_; }
    // The cut-in and cut-out marks, seconds of output time.
    std::optional<double> selectionStart() const { return selectionStart_; }
    std::optional<double> selectionEnd() const { return selectionEnd_; }
    // The voice's peaks after cuts, one per bucket, the highest 1; empty without audio.
    const std::vector<float>& waveform() const { return waveform_; }
    const std::optional<Uuid>& selectedBeat() const { return selectedBeat_; }
    bool isTranscribing() const { return isTranscribing_; }
    const Locale& captionLocale() const { return captionLocale_; }
    const std::vector<Locale>& captionLocales() const { return captionLocales_; }
    const std::optional<RetakeSwap::Report>& retakeReport() const { return retakeReport_; }
    // Whether the most recently started recording captures any audio source.
    bool capturedWithAudio() const { return capturedWithAudio_; }
    bool isAnalysingSilence() const { return isAnalysingSilence_; }
    // The recorded movie's audio tracks; none before the first count.
    std::optional<int> audioTrackCount() const { return audioTrackCount_; }

    // --- what views write ---
    void setLastError(std::optional<QString> error);
    void setCapturesSystemAudio(bool on);
    void setCapturesMicrophone(bool on);
    void setSelectionStart(std::optional<double> time);
    void setSelectionEnd(std::optional<double> time);
    void setSelectedBeat(std::optional<Uuid> beat);
    void setCaptionLocale(Locale locale);
    void setRetakeReport(std::optional<RetakeSwap::Report> report);

    // The edit path: `change` runs on the session's own open document (or its project); without a
    // document nothing runs and nothing is reported. Either way observers of `document` are told of
    // one change. An edit that needs derived values brought up to date calls the refresh steps
    // itself, in their order.
    void editDocument(const std::function<void(OstralineDocument&)>& change);
    void editProject(const std::function<void(Project&)>& change);

    // --- refresh steps, in the order they run ---
    // Recomputes the pointer path (at once).
    void rebuildCursor();
    // Reloads what playback plays from the document, keeping position and play state; a newer
    // reload cancels an older one. Returns at once. Nothing without a document.
    void reloadPlayback(bool renderingAudio);
    // Recounts the movie's audio tracks in a task (0 when it cannot be read). Returns at once.
    void probeAudioTracks();
    // Recomputes the waveform in a task (empty when the audio cannot be read). Returns at once.
    void loadWaveform();
    // Of both, only the newest run writes, and only while the document it read is still open.

    // A new document (a finished recording, an opened package, an applied retake): stores it, runs
    // the four refresh steps in order, then the phase becomes editing.
    void adoptDocument(OstralineDocument document);

    // The user's error line for an error: a fixed sentence for each capture error, every other
    // error's own description.
    static QString describe(const std::exception_ptr& error);
    // The sentence of a capture error.
    static QString captureErrorText(const CaptureError& error);

    // --- recording ---
    // The capture rate of every recording (frames per second).
    static constexpr double recordingFrameRate = 60;
    // Starts recording the primary screen at its own pixel size, with the audio sources chosen, into
    // a new "take-<UUID>.mov" in the temporary directory, in a task. Then the phase is recording;
    // when the start fails, the error line and idle (a retake being started ends), but a capture
    // already running stays recording. It does not clear lastError: the commands that call it do.
    void startRecording();
    // Stops the recording in a task and opens it as a new "Untitled" project with generated zooms,
    // or, for a retake, puts it under the open edit; then edits. When it cannot stop (also "Not recording."):
    // the error line, idle, and the document as it was.
    void stopRecording();
    // The screen's size in device pixels (its size times its pixel ratio); none without a screen or
    // when it reports no size.
    static std::optional<Size> screenPixelSize(const QScreen* screen);
    // The canvas a project made by recording starts with (a project file without a canvas reads
    // Project::standardCanvas() instead).
    static Canvas recordedCanvas();
    // The document a finished recording becomes: an "Untitled" project with the zooms generated from
    // its input events and the new-project settings; the events move into the telemetry.
    static OstralineDocument documentFromRecording(const Recording& recording);

    // --- opening and saving projects ---
    // Asks for a package folder and opens it: the document read replaces the open one (without
    // asking), packageURL becomes the folder, the four refresh steps run, then the phase becomes
    // editing. A cancelled dialog changes nothing; a failed read only sets the error line. The
    // package is read on a worker while isOpening is true.
    void open();
    // Opens the package at `folder` as open() opens a chosen one, without a dialog (a project named
    // when the application starts).
    void openPackage(Url folder);
    // With a document open, asks where to write it (proposing the project's name + ".ostraline";
    // an existing package may be chosen, and is replaced) and writes the document as it was when
    // save() was called; on success packageURL becomes that location. The document itself is not
    // changed. The package is written on a worker while isSaving is true, so the window stays live.
    void save();
    // While one package is read or written, open() and save() do nothing.
    bool isOpening() const { return isOpening_; }
    bool isSaving() const { return isSaving_; }
    // The dialogs of open(), save(), exportPreset(), chooseMusic() and replaceRecordingFromFile()
    // (fileDialogChooser() unless replaced).
    void setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }

    // --- export ---
    // The presets whose shape is the canvas's, in menu order (all of them without a document), and
    // the others (none without a document). Both change with the document.
    std::vector<ExportPreset> matchingPresets() const;
    std::vector<ExportPreset> mismatchedPresets() const;
    // With a document open: pauses playback, asks for the movie to write (proposing the project's
    // name and the container's extension), then exports the document as it was when called, on a
    // worker: the phase is exporting with the progress, then editing, with lastExportURL set or the
    // error line. A cancelled dialog leaves only the pause. While an export runs, another is refused
    // without a dialog.
    void exportPreset(const ExportPreset& preset);
    // The name the export dialog proposes: "<project name>.<container>".
    static QString exportFileName(const Project& project, const ExportPreset& preset);

    // --- manual cuts and the selection ---
    // The project's cuts sorted by start (stably), source seconds; empty without a document.
    std::vector<Span> manualCuts() const;
    // Stores the stretch between the two marks (in either order, output time) as a cut in source
    // time, clears the marks and runs the refresh steps. Nothing happens without a document or
    // either mark, nor for a stretch of 0.05 s of source time or less (the marks stay).
    void cutSelection();
    // Clears both marks.
    void clearSelection();

    // --- zoom beat operations ---
    // Replaces the generated beats by fresh ones for `style` (hand-edited beats stay) and stores the
    // style. Nothing without a document; the selected beat stays as it is.
    void setZoomStyle(CameraTrack::Style style);
    // The same with the track's own style.
    void regenerateZoom();
    // Removes every beat with this id (with a document), and clears the selected beat when it is
    // that one (with or without).
    void deleteBeat(const Uuid& id);
    // Adds a hand-made beat at output time `time`, aimed at the pointer there (the centre without a
    // pointer path), 2.5 s long but ending by the recording's end, never less than 1 s long, and
    // selects it. Nothing without a document.
    void addBeat(double time);

    // --- audio: music bed, silence trimming and the texts the audio views show ---
    // Read afresh from the state on every call; views refresh them when the document or the track
    // count changes.
    // Why the recording may lack sound, or none.
    std::optional<QString> audioWarning() const;
    // "Requested: system + microphone · in the file: 2 audio track(s)".
    QString audioTrackSummary() const;
    // The button presses in the document's telemetry.
    int clickCount() const;
    // "3 cuts · 12.3s removed (10%) · exports at 107.7s", or none without stored silences in use.
    std::optional<QString> trimSummary() const;
    // Sets (or with none removes) the music bed, then reloads playback.
    void setMusic(std::optional<MusicBed> bed);
    // Asks for a music file and sets a bed of it with the starting values; a cancel changes nothing.
    void chooseMusic();
    // Stores the silence-trimming settings and refreshes; switching trimming on for a project
    // without stored silences starts an analysis.
    void setSilence(SilenceTrim silence);
    // Finds the silences of the recording in a task and stores them; ignored while one runs for
    // the open document.
    void analyseSilence();

    // --- captions ---
    // Cues hold at most this many words; a pause this long (seconds) starts a new one.
    static constexpr int captionMaximumWords = 8;
    static constexpr double captionPauseBreak = 0.6;
    // The style of a project captioned for the first time.
    static CaptionStyle standardCaptionStyle();
    // Transcribes the recording's voice in `captionLocale` in a task and stores the words as the
    // project's captions, keeping their style; ignored while one runs for the open document. The
    // voice goes through a temporary "ostraline-voice-<UUID>.m4a", removed on every way out.
    void generateCaptions();

    // --- retakes and replacing the recording ---
    // Records the screen again as startRecording() does, to put the take under the open edit when
    // it stops; without a document it does nothing.
    void startRetake();
    // Asks for a movie file and, in a task, puts it under the open edit in place of the recording
    // (the file is used where it really lies, not through a link); a cancel changes nothing.
    void replaceRecordingFromFile();

    // The tasks under way; tests wait on it until the session is idle.
    TaskTracker& tasks() { return tasks_; }
    // Replaces the reload's cancellable wait (tests put in one they control).
    void setDelay(CancellableDelay delay) { delay_ = std::move(delay); }

    // --- playback reload ---
    // How long a reload that renders a preview mix waits for further edits.
    static constexpr std::chrono::milliseconds audioPreviewDelay{350};
    // What renders a preview mix, on a worker thread: the render's arguments, in AudioRenderer's
    // order; it stops with OperationCancelled when `stop` is requested.
    using AudioPreviewRender =
        std::function<void(const std::filesystem::path& source, const AudioSettings& settings,
                           const std::vector<double>& clickTimes, const std::optional<TimeMap>& trim,
                           const std::filesystem::path& to, std::stop_token stop)>;
    // Replaces the preview mix's renderer, AudioRenderer::render when none is set (tests hold a real
    // render back to overlap it with edits).
    void setAudioPreviewRender(AudioPreviewRender render) { audioPreviewRender_ = std::move(render); }

signals:
    void phaseChanged();
    void documentChanged();
    void packageURLChanged();
    void lastErrorChanged();
    void lastExportURLChanged();
    void capturesSystemAudioChanged();
    void capturesMicrophoneChanged();
    void cursorSamplerChanged();
    void isRenderingAudioPreviewChanged();
    void selectionStartChanged();
    void selectionEndChanged();
    void waveformChanged();
    void selectedBeatChanged();
    void isTranscribingChanged();
    void captionLocaleChanged();
    void captionLocalesChanged();
    void retakeReportChanged();
    void capturedWithAudioChanged();
    void isAnalysingSilenceChanged();
    void audioTrackCountChanged();
    void isOpeningChanged();
    void isSavingChanged();

protected:
    // Starts `task` as one of the session's tasks: it is counted while it runs, and whatever it
    // throws, but a cancellation, becomes lastError. The task must check that the session still
    // exists after each of its waits.
    void runTask(QCoro::Task<> task);
    // The capturer's one thread: hand startCapture() and stopCapture() to onWorker() with it, so that
    // they run in order and never overlap.
    QThreadPool* captureThread() { return captureThread_.pool(); }

    // Written only by the session's operations.
    void setPhase(Phase phase);
    void setDocument(std::optional<OstralineDocument> document);
    void setPackageURL(std::optional<Url> url);
    void setLastExportURL(std::optional<Url> url);
    void setCursorSampler(std::shared_ptr<const CursorSampler> sampler);
    void setRenderingAudioPreview(bool on);
    void setAudioPreviewURL(std::optional<Url> url);
    void setWaveform(std::vector<float> waveform);
    void setTranscribing(bool on);
    void setCapturedWithAudio(bool on);
    void setAnalysingSilence(bool on);
    void setAudioTrackCount(std::optional<int> count);

    // The processed mix playback uses now; none while it plays the movie's own sound.
    const std::optional<Url>& audioPreviewURL() const { return audioPreviewURL_; }
    // A re-recording that keeps the edit is under way: set before its start, cleared when the start
    // fails and by the stop, whatever its outcome.
    bool isRetaking() const { return isRetaking_; }
    void setRetaking(bool on) { isRetaking_ = on; }

    // The tag of the open document, none without one; whether the open document carries `tag`.
    std::optional<DocumentTag> documentTag() const;
    bool isOpen(const DocumentTag& tag) const;
    // Puts a new recording under the open edit (a retake or a replacement), then refreshes and
    // edits; with trimming on the new recording's silences are analysed at once.
    void applyRetake(const Recording& recording);

private:
    QCoro::Task<> reloadTask(OstralineDocument document, TimeMap trim, bool renderingAudio,
                             CancellationToken token);
    QCoro::Task<std::optional<Url>> renderAudioPreview(OstralineDocument document, TimeMap trim,
                                                       CancellationToken token);
    void renderStarted();
    void renderEnded();
    QCoro::Task<> startTask();
    QCoro::Task<> stopTask();
    QCoro::Task<> audioTrackTask(std::filesystem::path movie, DocumentTag tag, RunSequence::Run run);
    QCoro::Task<> waveformTask(std::filesystem::path movie, std::optional<TimeMap> trim, DocumentTag tag,
                               RunSequence::Run run);
    QCoro::Task<> silenceTask(std::filesystem::path movie, SilenceTrim settings, DocumentTag tag,
                              RunSequence::Run run);
    QCoro::Task<> captionTask(OstralineDocument document, DocumentTag tag, RunSequence::Run run);
    QCoro::Task<> replacementTask(std::filesystem::path movie, DocumentTag tag, RunSequence::Run run);
    // The error line for a failed caption generation.
    static QString describeCaptionError(const std::exception_ptr& error);

    // Opening and saving.
    QCoro::Task<> openTask(Url folder);
    QCoro::Task<> saveTask(OstralineDocument document, Url to);
    void setOpening(bool on);
    void setSaving(bool on);

    // Export and the zoom operations.
    QCoro::Task<> exportTask(OstralineDocument document, ExportPreset preset, Url to);
    void restyleZoom(CameraTrack::Style style);

    Phase phase_;
    std::optional<OstralineDocument> document_;
    std::optional<Url> packageURL_;
    std::optional<QString> lastError_;
    std::optional<Url> lastExportURL_;
    bool capturesSystemAudio_ = true;
    bool capturesMicrophone_ = false;
    std::unique_ptr<PlaybackEngine> playback_;
    std::unique_ptr<X11ScreenCapturer> capturer_;
    std::shared_ptr<const CursorSampler> cursorSampler_;
    bool isRenderingAudioPreview_ = false;
    std::optional<Url> audioPreviewURL_;                // the mix playback uses now
    std::optional<CancellationToken> audioPreviewTask_; // the newest reload
    std::optional<double> selectionStart_;
    std::optional<double> selectionEnd_;
    std::vector<float> waveform_;
    std::optional<Uuid> selectedBeat_;
    bool isTranscribing_ = false;
    Locale captionLocale_;
    std::vector<Locale> captionLocales_;
    bool isRetaking_ = false;
    std::optional<RetakeSwap::Report> retakeReport_;
    bool capturedWithAudio_ = true;
    bool isAnalysingSilence_ = false;
    std::optional<int> audioTrackCount_;
    bool isOpening_ = false;
    bool isSaving_ = false;
    bool isExportRunning_ = false;

    FileChooser fileChooser_ = fileDialogChooser;

    // The newest run of each waiting task and the document it works for.
    RunSequence audioTrackRuns_;
    RunSequence waveformRuns_;
    RunSequence silenceRuns_;
    RunSequence transcriptionRuns_;
    RunSequence replacementRuns_;
    std::filesystem::path speechModels_;
    // Cancelled when the session goes: work it started stops early (and cleans up after itself).
    CancellationToken lifetime_;

    TaskTracker tasks_;
    CancellableDelay delay_ = waitUnlessCancelled;
    AudioPreviewRender audioPreviewRender_;
    int rendersRunning_ = 0; // isRenderingAudioPreview while any is
    // The capturer's start and stop, in order; destroyed before the capturer.
    SerialWorker captureThread_;
    // Stops a running export when the session goes, so that closing the window does not wait for
    // the whole movie to be written.
    struct StopOnDestruction {
        std::stop_source source;
        ~StopOnDestruction() { source.request_stop(); }
    } exportStop_;
};

} // namespace ostraline
