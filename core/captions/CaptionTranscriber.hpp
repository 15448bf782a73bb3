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

#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostraline {

class CaptionTranscriber {
public:
    class TranscriptionError : public std::exception {
    public:
        enum class Kind {
            onDeviceUnavailable,
            failed,
            permissionDenied,
            recognizerUnavailable,
            noAudioTrack
        };

        // The language's model is there but cannot be used here; the text is the language's name.
        static TranscriptionError onDeviceUnavailable(std::string languageName) {
            return {Kind::onDeviceUnavailable, std::move(languageName)};
        }
        // The recogniser failed; the text says how.
        static TranscriptionError failed(std::string description) {
            return {Kind::failed, std::move(description)};
        }
        // No speech model is installed.
        static TranscriptionError permissionDenied() { return {Kind::permissionDenied, {}}; }
        // No model for the language is installed.
        static TranscriptionError recognizerUnavailable() { return {Kind::recognizerUnavailable, {}}; }
        // The file has no audio track.
        static TranscriptionError noAudioTrack() { return {Kind::noAudioTrack, {}}; }

        Kind kind() const noexcept { return kind_; }
        // The language name or the failure's description; empty for the other cases.
        const std::string& text() const noexcept { return text_; }
        // The case name, then any text in parentheses and quotes: failed("…").
        const char* what() const noexcept override { return description_.c_str(); }

        // Same case and, for the cases with text, the same text.
        friend bool operator==(const TranscriptionError& a, const TranscriptionError& b) {
            return a.kind_ == b.kind_ && a.text_ == b.text_;
        }

    private:
        TranscriptionError(Kind kind, std::string text);
        Kind kind_;
        std::string text_;
        std::string description_;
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
    // decoding or recognising throws failed. `stop` is checked between the pieces of audio; when
    // it is requested the run ends with MediaError of Kind::cancelled.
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
