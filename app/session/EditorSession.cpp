/*
 * Changes the open document, recomputes what is derived from it and guards the tasks that do so in
 * the background. The pointer path is rebuilt at once; the track count and the waveform come from
 * tasks that copy their inputs, take a DocumentTag and a run number, and work on a worker thread.
 * Back on the GUI thread they store a result through its setter only while session, run and tag
 * still hold. runTask() wraps a task so that its errors end in lastError.
 */
#include "session/EditorSession.hpp"

#include "audio/AudioRenderer.hpp"
#include "captions/CaptionTranscriber.hpp"
#include "media/MediaAsset.hpp"

#include <QPointer>

namespace ostraline {

namespace {

// Stores `value` and says whether it differed: an equal value is stored silently.
template <class T> bool assign(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    // The setters emit only after this, so a slot reads the new value, and a view that writes the
    // same value back ends the exchange there.
    return true;
}

// Runs one task to its end and turns whatever it throws into the session's error line. The ticket
// counts the task as running for as long as this frame lives.
QCoro::Task<> guarded(QCoro::Task<> task, [[maybe_unused]] TaskTracker::Ticket ticket,
                      QPointer<EditorSession> session) {
    try {
        co_await std::move(task);
    } catch (...) {
        const std::exception_ptr error = unwrapped(std::current_exception());
        // The session may have gone during the wait, and the error is then dropped, as a
        // cancellation is.
        if (session && !isCancellation(error)) session->setLastError(EditorSession::describe(error));
    }
}

std::filesystem::path speechModelRoot(const std::filesystem::path& given) {
    return given.empty() ? CaptionTranscriber::systemModelRoot() : given;
}

} // namespace

EditorSession::EditorSession(QObject* parent)
    : EditorSession(Options{}, parent) {}

// speechModelRoot() is called three times instead of reading speechModels_, because members are
// initialised in the order of their declaration and speechModels_ is declared after both caption
// members.
EditorSession::EditorSession(Options options, QObject* parent)
    : QObject(parent)
    , playback_(std::make_unique<PlaybackEngine>(options.playback))
    , capturer_(std::make_unique<X11ScreenCapturer>(options.display))
    , captionLocale_(CaptionTranscriber::defaultLocale(speechModelRoot(options.speechModels)))
    , captionLocales_(CaptionTranscriber::onDeviceLocales(speechModelRoot(options.speechModels)))
    , speechModels_(speechModelRoot(options.speechModels)) {}

EditorSession::~EditorSession() {
    // Runs before any member is destroyed, so whatever the signal wakes at once still finds them
    // in place.
    lifetime_.cancel();
}

// --- the task guard ---

void EditorSession::runTask(QCoro::Task<> task) {
    // A QCoro task starts at once and runs on when its Task object is discarded, so the result
    // needs no owner here.
    guarded(std::move(task), tasks_.begin(), QPointer<EditorSession>(this));
}

QString EditorSession::describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(unwrapped(error));
    } catch (const CaptureError& e) {
        return captureErrorText(e);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

// --- the edit path ---

void EditorSession::editDocument(const std::function<void(OstralineDocument&)>& change) {
    if (document_) change(*document_);
    emit documentChanged();
}

void EditorSession::editProject(const std::function<void(Project&)>& change) {
    editDocument([&change](OstralineDocument& document) { change(document.project); });
}

// --- refresh steps ---

void EditorSession::rebuildCursor() {
    if (!document_) {
        setCursorSampler(nullptr);
        return;
    }
    // Project and telemetry are cut together, so what the sampler gets lies on one time line, the
    // output's.
    const auto trimmed = document_->project.applyingTrim(document_->telemetry());
    if (trimmed.telemetry.empty()) {
        setCursorSampler(nullptr);
        return;
    }
    setCursorSampler(std::make_shared<const CursorSampler>(trimmed.telemetry, trimmed.project.source,
                                                           trimmed.project.cursor));
}

void EditorSession::probeAudioTracks() {
    if (!document_) {
        audioTrackRuns_.next(); // a count still under way is of no document now
        setAudioTrackCount(std::nullopt);
        return;
    }
    const DocumentTag tag = DocumentTag::of(*document_);
    runTask(audioTrackTask(document_->project.source.mediaURL.filePath(), tag, audioTrackRuns_.next(tag)));
}

QCoro::Task<> EditorSession::audioTrackTask(std::filesystem::path movie, DocumentTag tag,
                                            RunSequence::Run run) {
    // Taken before the first wait: afterwards the session may be gone, and its members may be read
    // only once alive has been checked.
    const QPointer<EditorSession> alive(this);
    int count = 0;
    try {
        auto countTracks = [movie] { return static_cast<int>(MediaAsset::open(movie).audioTracks().size()); };
        count = co_await onWorker(countTracks);
    } catch (...) {
        count = 0; // an unreadable movie counts as one without audio
    }
    // alive comes first because the other two tests read members. If run 1 counts the old movie
    // and a new document starts run 2, run 1 finishing late is no longer the latest and is
    // dropped; isOpen() covers a document replaced with no new count started.
    if (!alive || !audioTrackRuns_.isLatest(run) || !isOpen(tag)) co_return;
    setAudioTrackCount(count);
}

void EditorSession::loadWaveform() {
    if (!document_) {
        waveformRuns_.next(); // a waveform still under way is of no document now
        setWaveform({});
        return;
    }
    // New cuts leave the tag as it is, so two waveforms of one document are told apart only by
    // their run numbers. An identity trim is passed as none.
    const TimeMap trim = document_->project.effectiveTrim();
    const DocumentTag tag = DocumentTag::of(*document_);
    runTask(waveformTask(document_->project.source.mediaURL.filePath(),
                         trim.isIdentity() ? std::nullopt : std::optional<TimeMap>(trim), tag,
                         waveformRuns_.next(tag)));
}

QCoro::Task<> EditorSession::waveformTask(std::filesystem::path movie, std::optional<TimeMap> trim,
                                          DocumentTag tag, RunSequence::Run run) {
    const QPointer<EditorSession> alive(this);
    std::vector<float> peaks;
    try {
        auto read = [movie, trim] { return AudioRenderer().waveform(movie, waveformBuckets, trim); };
        peaks = co_await onWorker(read);
    } catch (...) {
        peaks.clear(); // the waveform reports nothing: no audio, no peaks
    }
    // The newest waveform wins: an older, slower run (of this or another document) is dropped.
    if (!alive || !waveformRuns_.isLatest(run) || !isOpen(tag)) co_return;
    setWaveform(std::move(peaks));
}

void EditorSession::adoptDocument(OstralineDocument document) {
    // Goes first since the refresh steps read the document; slots on documentChanged therefore
    // still see the previous pointer path, track count and waveform. The phase comes last, when
    // the pointer path is new, though the count and the waveform may follow later.
    setDocument(std::move(document));
    rebuildCursor();
    reloadPlayback(true);
    probeAudioTracks();
    loadWaveform();
    setPhase(Phase::editing());
}

std::optional<DocumentTag> EditorSession::documentTag() const {
    if (!document_) return std::nullopt;
    return DocumentTag::of(*document_);
}

bool EditorSession::isOpen(const DocumentTag& tag) const {
    // Compares only the project's id and its movie, so a result survives other edits made while it
    // was being computed.
    return document_ && DocumentTag::of(*document_) == tag;
}

// --- setters ---

void EditorSession::setPhase(Phase phase) {
    phase_ = phase;
    emit phaseChanged();
}

void EditorSession::setDocument(std::optional<OstralineDocument> document) {
    document_ = std::move(document);
    emit documentChanged();
}

void EditorSession::setCursorSampler(std::shared_ptr<const CursorSampler> sampler) {
    cursorSampler_ = std::move(sampler);
    emit cursorSamplerChanged();
}

void EditorSession::setPackageURL(std::optional<Url> url) {
    if (assign(packageURL_, std::move(url))) emit packageURLChanged();
}

void EditorSession::setLastError(std::optional<QString> error) {
    if (assign(lastError_, std::move(error))) emit lastErrorChanged();
}

void EditorSession::setLastExportURL(std::optional<Url> url) {
    if (assign(lastExportURL_, std::move(url))) emit lastExportURLChanged();
}

void EditorSession::setCapturesSystemAudio(bool on) {
    if (assign(capturesSystemAudio_, on)) emit capturesSystemAudioChanged();
}

void EditorSession::setCapturesMicrophone(bool on) {
    if (assign(capturesMicrophone_, on)) emit capturesMicrophoneChanged();
}

void EditorSession::setRenderingAudioPreview(bool on) {
    if (assign(isRenderingAudioPreview_, on)) emit isRenderingAudioPreviewChanged();
}

void EditorSession::setAudioPreviewURL(std::optional<Url> url) {
    audioPreviewURL_ = std::move(url);
}

// Each mark is stored as given, without comparing it with the other: the end may lie before the
// start.
void EditorSession::setSelectionStart(std::optional<double> time) {
    if (assign(selectionStart_, time)) emit selectionStartChanged();
}

void EditorSession::setSelectionEnd(std::optional<double> time) {
    if (assign(selectionEnd_, time)) emit selectionEndChanged();
}

void EditorSession::setWaveform(std::vector<float> waveform) {
    // Compared element by element: a list holding a NaN always counts as changed.
    if (assign(waveform_, std::move(waveform))) emit waveformChanged();
}

void EditorSession::setSelectedBeat(std::optional<Uuid> beat) {
    if (assign(selectedBeat_, std::move(beat))) emit selectedBeatChanged();
}

void EditorSession::setTranscribing(bool on) {
    if (assign(isTranscribing_, on)) emit isTranscribingChanged();
}

void EditorSession::setCaptionLocale(Locale locale) {
    if (assign(captionLocale_, std::move(locale))) emit captionLocaleChanged();
}

void EditorSession::setRetakeReport(std::optional<RetakeSwap::Report> report) {
    if (assign(retakeReport_, std::move(report))) emit retakeReportChanged();
}

void EditorSession::setCapturedWithAudio(bool on) {
    if (assign(capturedWithAudio_, on)) emit capturedWithAudioChanged();
}

void EditorSession::setAnalysingSilence(bool on) {
    if (assign(isAnalysingSilence_, on)) emit isAnalysingSilenceChanged();
}

// None and 0 differ: none means that no count is known, 0 a movie without audio or one that cannot
// be read, so going from none to 0 notifies.
void EditorSession::setAudioTrackCount(std::optional<int> count) {
    if (assign(audioTrackCount_, count)) emit audioTrackCountChanged();
}

} // namespace ostraline
