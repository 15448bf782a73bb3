// The session's playback reload: after an edit that changes what is heard or what is kept, playback
// is loaded again with the cuts and, when the audio settings need processing, a freshly rendered
// preview mix ("ostraline-preview-<UUID>.m4a" in the temporary directory) in place of the movie's
// own sound. A newer reload supersedes an older one, stopping its wait and its render at once.

#include "audio/AudioRenderer.hpp"
#include "export/Exporter.hpp"
#include "session/EditorSession.hpp"

#include <QPointer>
#include <system_error>

namespace ostraline {

namespace {

void removeQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace

void EditorSession::reloadPlayback(bool renderingAudio) {
    if (!document_) return; // a running reload is neither cancelled nor replaced
    const OstralineDocument document = *document_;
    const TimeMap trim = document.project.effectiveTrim();
    if (audioPreviewTask_) audioPreviewTask_->cancel();
    const CancellationToken token;
    audioPreviewTask_ = token;
    runTask(reloadTask(document, trim, renderingAudio, token));
}

QCoro::Task<> EditorSession::reloadTask(OstralineDocument document, TimeMap trim, bool renderingAudio,
                                        CancellationToken token) {
    const QPointer<EditorSession> alive(this);
    const Recording source = document.project.source;
    std::optional<Url> mix;
    if (renderingAudio && !document.project.audio.isPassthrough()) {
        // A burst of edits (a slider drag) ends in one render, after the last of them.
        const CancellableDelay delay = delay_;
        const bool waited = co_await delay(audioPreviewDelay, token);
        if (!alive || !waited || token.isCancelled()) co_return;
        mix = co_await renderAudioPreview(std::move(document), trim, token);
        if (!alive || token.isCancelled()) co_return; // the render has removed its own file
    }
    // Playback may still be using the mix this one replaces: it goes once the new load is in.
    const std::optional<Url> previous = audioPreviewURL_;
    setAudioPreviewURL(mix);
    std::optional<TimeMap> cuts;
    if (!trim.isIdentity()) cuts = trim;
    co_await playback_->load(source.mediaURL, source.duration, cuts, mix);
    if (previous && previous != mix) removeQuietly(previous->filePath());
}

QCoro::Task<std::optional<Url>> EditorSession::renderAudioPreview(OstralineDocument document, TimeMap trim,
                                                                  CancellationToken token) {
    const QPointer<EditorSession> alive(this);
    const std::filesystem::path to =
        std::filesystem::temp_directory_path() / ("ostraline-preview-" + Uuid().uuidString() + ".m4a");
    // The mix adds its clicks after the cuts, as the export's does: their output times.
    const std::vector<double> clicks =
        Exporter::clickTimes(document.project.applyingTrim(document.telemetry()).telemetry);
    const std::filesystem::path source = document.project.source.mediaURL.filePath();
    const AudioSettings settings = document.project.audio;
    std::optional<TimeMap> cuts;
    if (!trim.isIdentity()) cuts = std::move(trim);
    const AudioPreviewRender render = audioPreviewRender_;
    const std::stop_token stop = token.stopToken();

    std::exception_ptr failure;
    renderStarted();
    try {
        auto work = [render, source, settings, clicks, cuts, to, stop] {
            if (render)
                render(source, settings, clicks, cuts, to, stop);
            else
                AudioRenderer().render(source, settings, clicks, cuts, to, stop);
        };
        co_await onWorker(work);
    } catch (...) {
        failure = unwrapped(std::current_exception());
    }
    if (!alive) {
        removeQuietly(to);
        co_return std::nullopt;
    }
    renderEnded();
    // A superseded render, finished or stopped, leaves nothing behind and says nothing.
    if (token.isCancelled() || (failure && isCancellation(failure))) {
        removeQuietly(to);
        co_return std::nullopt;
    }
    if (failure) {
        removeQuietly(to);
        setLastError(QStringLiteral("Could not render the audio preview: ") + describe(failure));
        co_return std::nullopt;
    }
    co_return Url::fromFilePath(to);
}

void EditorSession::renderStarted() {
    ++rendersRunning_;
    setRenderingAudioPreview(true);
}

void EditorSession::renderEnded() {
    --rendersRunning_;
    setRenderingAudioPreview(rendersRunning_ > 0);
}

} // namespace ostraline
