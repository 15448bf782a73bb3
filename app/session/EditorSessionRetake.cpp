// The session's retakes: a new recording, or a movie file, put in place of the recording under the
// open edit, and the step both end in.

#include "media/MediaAsset.hpp"
#include "session/EditorSession.hpp"

#include <QPointer>

namespace ostraline {

namespace {

// The recording a movie file gives: its first video track's size and frame rate (60 when it states
// none), its duration, no input events, no audio source asked for. None without a video track.
std::optional<Recording> recordingFromMovie(const std::filesystem::path& chosen) {
    // The file where it really lies: saving refuses to place a movie reached through a link, so a
    // project made from a linked name would never save.
    const std::filesystem::path movie = std::filesystem::canonical(chosen);
    const MediaAsset asset = MediaAsset::open(movie);
    const std::vector<MediaTrack> video = asset.videoTracks();
    if (video.empty()) return std::nullopt;
    const MediaTrack& track = video.front();
    const double frameRate = track.frameRateValue();
    return Recording(Url::fromFilePath(movie), Size{double(track.width), double(track.height)},
                     frameRate > 0 ? frameRate : 60, asset.duration().seconds(), {});
}

} // namespace

void EditorSession::startRetake() {
    if (!document_) return;
    // The open document stays as it is while the new recording runs; the stop puts it under it.
    setRetaking(true);
    setLastError(std::nullopt);
    startRecording();
}

void EditorSession::replaceRecordingFromFile() {
    if (!document_) return;
    const std::optional<Url> chosen = fileChooser_(FileRequest{FileRequest::Kind::movie, {}});
    // The dialog runs the event loop: the document may have gone or changed while it was open.
    if (!chosen || !document_) return;
    const DocumentTag tag = DocumentTag::of(*document_);
    runTask(replacementTask(chosen->filePath(), tag, replacementRuns_.next(tag)));
}

QCoro::Task<> EditorSession::replacementTask(std::filesystem::path movie, DocumentTag tag,
                                             RunSequence::Run run) {
    const QPointer<EditorSession> alive(this);
    std::optional<Recording> recording;
    std::optional<QString> failure;
    try {
        auto load = [movie] { return recordingFromMovie(movie); };
        recording = co_await onWorker(load);
        if (!recording) failure = QStringLiteral("That file has no video track.");
    } catch (...) {
        failure = describe(std::current_exception());
    }
    // Only the movie chosen last goes in, and only under the edit it was chosen for.
    if (!alive || !replacementRuns_.isLatest(run) || !isOpen(tag)) co_return;
    if (failure) {
        setLastError(failure);
        co_return;
    }
    applyRetake(*recording);
}

void EditorSession::applyRetake(const Recording& recording) {
    if (!document_) return;
    RetakeSwap::Result result = RetakeSwap(std::nullopt).apply(recording, *document_);
    setDocument(std::move(result.document));
    setRetakeReport(result.report);
    setSelectedBeat(std::nullopt);
    rebuildCursor();
    reloadPlayback(true);
    probeAudioTracks();
    loadWaveform();
    setPhase(Phase::editing());
    // The swap dropped the old voice's silences; the new voice is analysed at once while trimming is on.
    if (document_->project.audio.silence.isEnabled) analyseSilence();
}

} // namespace ostraline
