// The session's caption generation: the recording's voice written to a temporary file, transcribed
// on this computer in the chosen language, and grouped into the project's caption cues.

#include "audio/AudioRenderer.hpp"
#include "captions/CaptionTranscriber.hpp"
#include "session/EditorSession.hpp"

#include <QPointer>
#include <system_error>

namespace ostraline {

namespace {

// The voice file of one run, in the user's temporary folder; gone when the run ends, whichever way.
class VoiceFile {
public:
    VoiceFile()
        : path_(std::filesystem::temp_directory_path() /
                ("ostraline-voice-" + Uuid().uuidString() + ".m4a")) {}
    ~VoiceFile() {
        std::error_code ignored; // also when it was never written
        std::filesystem::remove(path_, ignored);
    }
    VoiceFile(const VoiceFile&) = delete;
    VoiceFile& operator=(const VoiceFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

CaptionStyle EditorSession::standardCaptionStyle() {
    return CaptionStyle("SF Pro Rounded", 0.055, true, CaptionStyle::Position::bottom, "#FFFFFF", "#FFD24A",
                        0.55);
}

QString EditorSession::describeCaptionError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(unwrapped(error));
    } catch (const CaptionTranscriber::TranscriptionError& e) {
        const QString detail = QString::fromStdString(e.detail());
        switch (e.kind()) {
        case TranscriptionErrorKind::onDeviceUnavailable:
            return QStringLiteral("On-device recognition is not installed for ") + detail +
                   QStringLiteral(". Install a PocketSphinx model for that language.");
        case TranscriptionErrorKind::failed:
            return QStringLiteral("Transcription failed: ") + detail;
        case TranscriptionErrorKind::permissionDenied:
            return QStringLiteral("No speech recognition model is installed.");
        case TranscriptionErrorKind::recognizerUnavailable:
            return QStringLiteral("Speech recognition is unavailable right now.");
        case TranscriptionErrorKind::noAudioTrack:
            return QStringLiteral(
                "This recording has no audio track. Re-record with system audio or the microphone enabled.");
        }
    } catch (...) {
    }
    return describe(error);
}

void EditorSession::generateCaptions() {
    if (!document_) return;
    const DocumentTag tag = DocumentTag::of(*document_);
    // One run at a time for the open document; one for a document no longer open holds nothing up.
    if (isTranscribing_ && transcriptionRuns_.latestIsFor(tag)) return;
    setTranscribing(true);
    setLastError(std::nullopt);
    runTask(captionTask(*document_, tag, transcriptionRuns_.next(tag)));
}

QCoro::Task<> EditorSession::captionTask(OstralineDocument document, DocumentTag tag, RunSequence::Run run) {
    const QPointer<EditorSession> alive(this);
    const std::filesystem::path models = speechModels_;
    const std::filesystem::path movie = document.project.source.mediaURL.filePath();
    const std::stop_token stop = lifetime_.stopToken();

    std::optional<QString> failure;
    bool cancelled = false;
    std::vector<CaptionTrack::Word> words;
    Locale locale;
    try {
        auto ask = [models] { return CaptionTranscriber::requestAuthorization(models); };
        const bool authorised = co_await onWorker(ask);
        if (!alive) co_return;
        if (!authorised) {
            failure = QStringLiteral("Captions need an installed speech model (Debian: pocketsphinx-en-us).");
        } else {
            // Removed when this block is left, whichever way: before the busy flag goes down.
            const VoiceFile voice;
            auto extract = [movie, to = voice.path(), stop] {
                AudioRenderer().extractVoice(movie, to, stop);
            };
            co_await onWorker(extract);
            if (!alive) co_return;
            locale = captionLocale_; // the language chosen by now
            auto transcribe = [models, from = voice.path(), locale, stop] {
                return CaptionTranscriber(models).transcribe(from, locale, stop);
            };
            words = co_await onWorker(transcribe);
            if (!alive) co_return;
        }
    } catch (...) {
        const std::exception_ptr error = unwrapped(std::current_exception());
        if (!alive) co_return;
        cancelled = isCancellation(error);
        if (!cancelled) failure = describeCaptionError(error);
    }

    // A newer run (for the document open now) owns the busy flag; a result for a document that is
    // no longer open is dropped.
    if (!transcriptionRuns_.isLatest(run)) co_return;
    if (isOpen(tag) && !cancelled) {
        if (failure) {
            setLastError(failure);
        } else if (words.empty()) {
            setLastError(
                QStringLiteral("No speech recognised in ") + QString::fromStdString(locale.name()) +
                QStringLiteral(". If you were speaking another language, change it under Captions."));
        } else {
            auto cues = CaptionTrack::cuesFrom(words, captionMaximumWords, captionPauseBreak);
            editProject([&cues](Project& project) {
                const CaptionStyle style =
                    project.captions ? project.captions->style : standardCaptionStyle();
                project.captions = CaptionTrack(std::move(cues), style, true);
            });
        }
    }
    setTranscribing(false);
}

} // namespace ostraline
