// The session's audio operations: the music bed, silence trimming and its analysis, and the texts
// the audio views show.

#include "audio/SilenceDetector.hpp"
#include "session/EditorSession.hpp"

#include <QPointer>
#include <algorithm>

namespace ostraline {

// Yields at most one warning, testing the plainest cause first, and nullopt when there is nothing
// to report. audioTrackCount_ is optional: while it is empty the track count is unknown, and only
// what the project says was requested can produce a warning.
std::optional<QString> EditorSession::audioWarning() const {
    if (!document_) return std::nullopt;
    const Recording& source = document_->project.source;
    // An empty optional does not compare equal to 0, so an unknown count falls through to the
    // checks below.
    if (audioTrackCount_ == 0)
        return QStringLiteral(
            "This recording has no audio track at all. Enable System audio or Microphone before recording.");
    if (!source.capturedMicrophone) {
        if (source.capturedSystemAudio)
            return QStringLiteral("No voice here: the microphone was off. Tick Microphone on the record "
                                  "screen before recording.");
        // A movie put in from a file asked for neither source but may bring audio of its own.
        if (audioTrackCount_ && *audioTrackCount_ > 0) return std::nullopt;
        return QStringLiteral("This recording has no audio — neither source was enabled.");
    }
    // With both sources requested, fewer than two tracks means one is missing. A recording of the
    // microphone alone passes with its single track.
    if (audioTrackCount_ && *audioTrackCount_ < 2 && source.capturedSystemAudio)
        return QStringLiteral("The microphone was requested but no voice track was recorded. Check the input "
                              "device in your desktop's Sound settings, then relaunch.");
    return std::nullopt;
}

QString EditorSession::audioTrackSummary() const {
    if (!document_) return QStringLiteral("No recording");
    const Recording& source = document_->project.source;
    QStringList requested;
    if (source.capturedSystemAudio) requested << QStringLiteral("system");
    if (source.capturedMicrophone) requested << QStringLiteral("microphone");
    const QString sources =
        requested.isEmpty() ? QStringLiteral("nothing") : requested.join(QStringLiteral(" + "));
    // The ellipsis stands for a count that is not known yet, as distinct from a known 0.
    const QString count = audioTrackCount_ ? QString::number(*audioTrackCount_) : QStringLiteral("…");
    return QStringLiteral("Requested: ") + sources + QStringLiteral(" · in the file: ") + count +
           QStringLiteral(" audio track(s)");
}

// Counts only the down events, so a press and its release make one click.
int EditorSession::clickCount() const {
    if (!document_) return 0;
    const auto& events = document_->telemetry();
    return static_cast<int>(std::count_if(events.begin(), events.end(), [](const InputEvent& event) {
        return event.kind == InputEvent::Kind::down;
    }));
}

std::optional<QString> EditorSession::trimSummary() const {
    if (!document_) return std::nullopt;
    const Project& project = document_->project;
    // Stored silences can outlast the switch being turned off, so the switch is tested as well as
    // the trim itself.
    if (!project.audio.silence.isEnabled || !project.trim || project.trim->isIdentity()) return std::nullopt;
    const TimeMap& trim = *project.trim;
    const double removed = trim.removedDuration();
    const double duration = project.source.duration;
    // Removing 6 s from a 60 s source gives 10%. A source duration of zero gives 0% instead of a
    // division by zero.
    const double percent = duration > 0 ? removed / duration * 100 : 0;
    // The stored silences alone: manual cuts do not enter these figures.
    return QString::number(static_cast<qlonglong>(trim.removals().size())) + QStringLiteral(" cuts · ") +
           QString::number(removed, 'f', 1) + QStringLiteral("s removed (") +
           QString::number(percent, 'f', 0) + QStringLiteral("%) · exports at ") +
           QString::number(trim.outputDuration(), 'f', 1) + QStringLiteral("s");
}

// Passing nullopt removes the music. Without an open document the bed is not stored anywhere.
void EditorSession::setMusic(std::optional<MusicBed> bed) {
    if (document_) editProject([&bed](Project& project) { project.audio.music = std::move(bed); });
    reloadPlayback(true);
}

void EditorSession::chooseMusic() {
    const std::optional<Url> chosen = fileChooser_(FileRequest{FileRequest::Kind::music, {}});
    // A cancelled chooser leaves the present music as it was.
    if (!chosen) return;
    const std::filesystem::path file = chosen->filePath();
    MusicBed bed;
    bed.url = *chosen;
    // The displayed name drops the folder and the last extension: "song.mp3" becomes "song".
    bed.name = file.stem().string();
    bed.gain = 0.35;
    bed.fadeIn = 1.0;
    bed.fadeOut = 2.0;
    bed.loops = true;
    bed.duckUnderVoice = 0.8;
    bed.startOffset = 0;
    setMusic(std::move(bed));
}

void EditorSession::setSilence(SilenceTrim silence) {
    if (!document_) return;
    // Read before the document is replaced, since the test at the end needs the old state to
    // recognise a switch from off to on.
    const bool wasOn = document_->project.audio.silence.isEnabled;
    OstralineDocument changed = *document_;
    changed.project.audio.silence = silence;
    // The new settings have to be in document_ before analyseSilence runs, because it takes them
    // from there.
    setDocument(std::move(changed));
    rebuildCursor();
    reloadPlayback(true);
    loadWaveform();
    // Only switching on without stored silences analyses: new thresholds wait for "Re-analyse".
    if (silence.isEnabled && !wasOn && !document_->project.trim) analyseSilence();
}

void EditorSession::analyseSilence() {
    if (!document_) return;
    const DocumentTag tag = DocumentTag::of(*document_);
    // One analysis at a time for the open document. One still under way for a document that is no
    // longer open holds nothing up: its result will be dropped.
    if (isAnalysingSilence_ && silenceRuns_.latestIsFor(tag)) return;
    setAnalysingSilence(true);
    setLastError(std::nullopt);
    // next(tag) makes this run the latest, so an older one still under way finds itself outdated
    // when it resumes and leaves the flag alone. Path and settings are passed by value, so the
    // task does not depend on document_ while it waits.
    runTask(silenceTask(document_->project.source.mediaURL.filePath(), document_->project.audio.silence, tag,
                        silenceRuns_.next(tag)));
}

QCoro::Task<> EditorSession::silenceTask(std::filesystem::path movie, SilenceTrim settings, DocumentTag tag,
                                         RunSequence::Run run) {
    // The session may be destroyed during the wait below; this pointer then turns null, and no
    // member may be touched before it is checked.
    const QPointer<EditorSession> alive(this);
    std::optional<TimeMap> silences;
    std::exception_ptr failure;
    try {
        // Captures copies only, so the worker thread never reaches into the session.
        auto detect = [movie, settings] { return SilenceDetector().detect(movie, settings); };
        silences = co_await onWorker(detect);
    } catch (...) {
        // Kept for later, so that success and failure pass the same checks before anything is
        // shown.
        failure = unwrapped(std::current_exception());
    }
    // A newer run (for the document open now) owns the busy flag.
    if (!alive || !silenceRuns_.isLatest(run)) co_return;
    if (isOpen(tag)) {
        if (failure) {
            setLastError(QStringLiteral("Could not analyse audio: ") + describe(failure));
        } else {
            // Taken before the edit below moves the map out of silences.
            const bool removesNothing = silences->isIdentity();
            editProject([&](Project& project) {
                // A result without cuts clears any earlier trim too. With no trim stored,
                // switching the setting off and on again starts a new analysis.
                project.trim = removesNothing ? std::nullopt : std::move(silences);
            });
            rebuildCursor();
            reloadPlayback(true);
            loadWaveform();
            if (removesNothing)
                setLastError(QStringLiteral(
                    "No silence long enough to cut. Try a shorter minimum or a higher threshold."));
        }
    }
    // Also reached when the result was dropped because its document is closed: as the latest run,
    // this one must still lower the flag.
    setAnalysingSilence(false);
}

} // namespace ostraline
