#pragma once
// Turns the spoken voice in an audio file into timed caption words, on this machine only, with
// the PocketSphinx speech models installed here (one per language). Long audio is split at its
// pauses and the pieces are recognised on several threads, each with its own decoder.
//
// Make one transcriber for one run. Its operations block (run them on a worker thread) and run one
// at a time: concurrent calls on one transcriber wait for each other. The operations on the type
// read the installed models afresh and touch no shared state.

#include "captions/Locale.hpp"
#include "captions/RecognitionSegment.hpp"
#include "model/CaptionTrack.hpp"
#include "model/EngineError.hpp"

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostraline {

enum class TranscriptionErrorKind {
    // The language's model is there but cannot be used here; the detail is the language's name.
    onDeviceUnavailable,
    // The recogniser or the decoding failed; the detail says how.
    failed,
    // No speech model is installed.
    permissionDenied,
    // No model for the language is installed.
    recognizerUnavailable,
    // The file has no audio track.
    noAudioTrack,
};

template <> struct EnumCases<TranscriptionErrorKind> {
    static constexpr std::string_view typeName = "TranscriptionError.Kind";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<TranscriptionErrorKind, std::string_view>, 5> cases = {{
        {TranscriptionErrorKind::onDeviceUnavailable, "onDeviceUnavailable"},
        {TranscriptionErrorKind::failed, "failed"},
        {TranscriptionErrorKind::permissionDenied, "permissionDenied"},
        {TranscriptionErrorKind::recognizerUnavailable, "recognizerUnavailable"},
        {TranscriptionErrorKind::noAudioTrack, "noAudioTrack"},
    }};
};

class CaptionTranscriber {
public:
    // "onDeviceUnavailable: Deutsch", "recognizerUnavailable". Equal when kind and detail are.
    class TranscriptionError : public EngineError<TranscriptionErrorKind> {
    public:
        using EngineError::EngineError;
    };

    // Uses the models of the system's model folder.
    CaptionTranscriber();
    // Uses the models under `modelRoot` (one folder per language).
    explicit CaptionTranscriber(std::filesystem::path modelRoot);

    // Whether speech recognition may be used: true exactly when a complete model is installed.
    // Nothing is asked of the user.
    static bool requestAuthorization(const std::filesystem::path& modelRoot = systemModelRoot());
    static bool isAuthorized(const std::filesystem::path& modelRoot = systemModelRoot());

    // The locales of the installed, complete models, sorted by their names (plain comparison of
    // the names' code points, stable).
    static std::vector<Locale> onDeviceLocales(const std::filesystem::path& modelRoot = systemModelRoot());
    // The on-device locale to offer first, for the user's preferred languages (Locale::preferredLanguages).
    static Locale defaultLocale(const std::filesystem::path& modelRoot = systemModelRoot());
    // The rule behind defaultLocale: "en-US" without on-device locales; otherwise, for each preferred
    // language in turn, the first locale with exactly its identifier, else the first with its
    // language code; else the first on-device locale.
    static Locale defaultLocaleAmong(const std::vector<Locale>& onDevice,
                                     const std::vector<Locale>& preferred);
    // Sorts by name as onDeviceLocales does.
    static std::vector<Locale> sortedByName(std::vector<Locale> locales);

    // Recognises the speech of the file's first audio track in `locale` (none = defaultLocale())
    // and returns the words in spoken order, times in seconds from the start of the file.
    // Checks, in order: permissionDenied; the file's tracks (the media layer's MediaError when it
    // cannot be opened); noAudioTrack; recognizerUnavailable; onDeviceUnavailable. A failure while
    // decoding or recognising throws failed. `stop` is checked while the audio is read and between
    // the pieces of audio; when it is requested the run ends with OperationCancelled.
    std::vector<CaptionTrack::Word> transcribe(const std::filesystem::path& url,
                                               const std::optional<Locale>& locale = std::nullopt,
                                               std::stop_token stop = {});

    // Recognised segments to caption words: text trimmed of spaces (any Unicode space separator)
    // and tabs at both ends, empty ones skipped; every word lasts at least 0.08 s.
    static std::vector<CaptionTrack::Word> wordsFrom(const std::vector<RecognitionSegment>& segments);

    static std::filesystem::path systemModelRoot();

private:
    std::filesystem::path modelRoot_;
    std::mutex mutex_;
};

} // namespace ostraline
