/*
 * Runs speech recognition over one audio track and turns the result into caption words.
 * transcribe() first checks model and file, then decodes the whole track into memory, splits it
 * into pieces and lets several threads recognise them. The threads share only a piece counter, a
 * stop flag, a guarded failure text and one result slot per piece. Once they are joined, the slots
 * are put together in order and wordsFrom() trims and times the words. The locale functions choose
 * the language from the complete models installed.
 */
#include "captions/CaptionTranscriber.hpp"

#include "captions/SpeechChunker.hpp"
#include "captions/SpeechModel.hpp"
#include "captions/SphinxDecoder.hpp"
#include "captions/TranscriptionAudio.hpp"
#include "media/MediaError.hpp"
#include "model/OperationCancelled.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace ostraline {

namespace {

// Shortest time a word is shown for.
constexpr double minimumWordDuration = 0.08;

// Spaces (Unicode's space separators) and tabs.
bool isBlank(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `text[i]` and its length in bytes; a malformed byte counts as itself.
std::pair<char32_t, std::size_t> codePointAt(const std::string& text, std::size_t i) {
    // Read as unsigned, since a plain char above 0x7F can be negative and would fail the
    // comparisons and shifts below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // The high bits of the lead byte give the length: 0xC2 shifted right by 5 is 0x6, so two
    // bytes. A stray continuation byte matches no pattern and counts as one.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    if (i + length > text.size()) {
        return {lead, 1};
    }
    char32_t c = length == 1   ? lead
                 : length == 2 ? (lead & 0x1F)
                 : length == 3 ? (lead & 0x0F)
                               : (lead & 0x07);
    // Each continuation byte adds six bits. For the bytes C2 A0 the lead leaves 2, and 2 << 6 |
    // 0x20 gives 0xA0, the no-break space.
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return {lead, 1};
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    return {c, length};
}

// Works on whole code points from both ends, so a multi-byte space is removed entirely and no
// other character is cut in half. Text of blanks alone gives an empty string.
std::string trimBlanks(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto [c, length] = codePointAt(text, begin);
        if (!isBlank(c)) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back over continuation bytes to the lead byte. For "a" followed by E3 80 80, end
        // is 4 and start moves from 3 to 1, where U+3000 is read with length 3; end then becomes
        // 1.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const auto [c, length] = codePointAt(text, start);
        // The code point must reach exactly to the end; otherwise the tail is malformed and stays
        // as it is.
        if (start + length != end || !isBlank(c)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Pieces of about this many seconds keep every core busy on a long recording, while each piece
// stays long enough for the language model to see whole phrases.
double pieceLength(double seconds, unsigned threads) {
    // With 8 threads, 60 s of audio gives pieces of 7.5 s, 600 s is held to 20 s and 16 s is
    // raised to 4 s.
    return std::clamp(seconds / std::max(threads, 1u), 4.0, 20.0);
}

} // namespace

CaptionTranscriber::CaptionTranscriber()
    : CaptionTranscriber(systemModelRoot()) {}

CaptionTranscriber::CaptionTranscriber(std::filesystem::path modelRoot)
    : modelRoot_(std::move(modelRoot)) {}

std::filesystem::path CaptionTranscriber::systemModelRoot() {
    return SpeechModel::systemRoot();
}

bool CaptionTranscriber::requestAuthorization(const std::filesystem::path& modelRoot) {
    return isAuthorized(modelRoot);
}

// One complete model of whatever language is enough here; transcribe() checks the requested
// language separately.
bool CaptionTranscriber::isAuthorized(const std::filesystem::path& modelRoot) {
    const auto models = SpeechModel::installed(modelRoot);
    return std::any_of(models.begin(), models.end(), [](const SpeechModel& m) { return m.isComplete(); });
}

std::vector<Locale> CaptionTranscriber::sortedByName(std::vector<Locale> locales) {
    // Names are kept in composed form, so comparing their UTF-8 bytes orders them by code point.
    std::stable_sort(locales.begin(), locales.end(),
                     [](const Locale& a, const Locale& b) { return a.name() < b.name(); });
    return locales;
}

std::vector<Locale> CaptionTranscriber::onDeviceLocales(const std::filesystem::path& modelRoot) {
    std::vector<Locale> locales;
    for (const auto& model : SpeechModel::installed(modelRoot)) {
        if (model.isComplete()) {
            locales.push_back(model.locale);
        }
    }
    return sortedByName(std::move(locales));
}

Locale CaptionTranscriber::defaultLocaleAmong(const std::vector<Locale>& onDevice,
                                              const std::vector<Locale>& preferred) {
    if (onDevice.empty()) {
        return Locale("en-US");
    }
    // The outer loop runs over the preferences, so a mere language match for an earlier one beats
    // an exact match for a later one: with en-GB and de-DE installed, the preferences en-US, de-DE
    // give en-GB.
    for (const auto& wanted : preferred) {
        for (const auto& locale : onDevice) {
            if (locale.identifier == wanted.identifier) {
                return locale;
            }
        }
        for (const auto& locale : onDevice) {
            if (locale.languageCode() == wanted.languageCode()) {
                return locale;
            }
        }
    }
    return onDevice.front();
}

Locale CaptionTranscriber::defaultLocale(const std::filesystem::path& modelRoot) {
    return defaultLocaleAmong(onDeviceLocales(modelRoot), Locale::preferredLanguages());
}

std::vector<CaptionTrack::Word>
CaptionTranscriber::wordsFrom(const std::vector<RecognitionSegment>& segments) {
    std::vector<CaptionTrack::Word> words;
    words.reserve(segments.size());
    for (const auto& segment : segments) {
        std::string text = trimBlanks(segment.substring);
        if (text.empty()) {
            continue;
        }
        const double start = segment.timestamp;
        // A word of 0.03 s starting at 2.0 s ends at 2.08 s; a longer one keeps its recognised
        // length.
        const double end =
            segment.duration <= minimumWordDuration ? start + minimumWordDuration : start + segment.duration;
        words.emplace_back(std::move(text), start, end, segment.confidence);
    }
    return words;
}

std::vector<CaptionTrack::Word> CaptionTranscriber::transcribe(const std::filesystem::path& url,
                                                               const std::optional<Locale>& locale,
                                                               std::stop_token stop) {
    // Held for the whole run, so a waiting call does not look at its stop token until the one
    // before has finished.
    const std::lock_guard lock(mutex_);
    // Without a complete model the default falls back to en-US, but the next check then throws
    // before it is used.
    const Locale language = locale ? *locale : defaultLocale(modelRoot_);
    if (!isAuthorized(modelRoot_)) {
        throw TranscriptionError(TranscriptionError::Kind::permissionDenied);
    }
    // Kept outside the try block below, so that an error in opening the file reaches the caller as
    // a MediaError and not as a failed transcription.
    const std::optional<int> track = TranscriptionAudio::firstAudioTrack(url);
    if (!track) {
        throw TranscriptionError(TranscriptionError::Kind::noAudioTrack);
    }
    const std::optional<SpeechModel> model = SpeechModel::find(modelRoot_, language);
    if (!model) {
        throw TranscriptionError(TranscriptionError::Kind::recognizerUnavailable);
    }
    // A model can be found by language and still lack parts; this case has its own error, which
    // names the language.
    if (!model->isComplete()) {
        throw TranscriptionError(TranscriptionError::Kind::onDeviceUnavailable, language.name());
    }

    std::vector<std::int16_t> samples;
    try {
        samples = TranscriptionAudio::decode(url, *track, SphinxDecoder::sampleRate, stop);
    } catch (const MediaError& error) {
        throw TranscriptionError(TranscriptionError::Kind::failed, error.detail());
    }

    // hardware_concurrency() may return 0 when the number is unknown.
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    const double seconds = static_cast<double>(samples.size()) / SphinxDecoder::sampleRate;
    const auto pieces = SpeechChunker::split(samples, SphinxDecoder::sampleRate, pieceLength(seconds, cores));

    // Each worker makes its own decoder and takes the next piece until none is left; a cancellation
    // or a failure elsewhere is noticed before the next piece is taken.
    std::vector<std::vector<RecognitionSegment>> results(pieces.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex failureMutex;
    std::optional<std::string> failure;
    const auto work = [&] {
        try {
            std::optional<SphinxDecoder> decoder;
            while (!stop.stop_requested() && !stopped.load()) {
                // The atomic increment hands every index to one worker only, so each result slot
                // has a single writer and needs no lock.
                const std::size_t i = next.fetch_add(1);
                if (i >= pieces.size()) {
                    break;
                }
                // Made on the first piece, so a worker that finds none left never builds a
                // decoder. Being inside the try block, a failure to build it is recorded like a
                // failure to decode.
                if (!decoder) {
                    decoder.emplace(*model);
                }
                const auto& piece = pieces[i];
                // The second argument is the piece's start in seconds, which keeps word times
                // relative to the file: a piece beginning at sample 2 × sampleRate passes 2.0.
                results[i] = decoder->decode(std::span(samples).subspan(piece.begin, piece.end - piece.begin),
                                             static_cast<double>(piece.begin) / SphinxDecoder::sampleRate);
            }
        } catch (const std::exception& error) {
            // An exception leaving a thread's function would end the program, so it is kept as
            // text and rethrown after the join. Only the first failure is kept; the flag makes the
            // other workers stop after their current piece.
            const std::lock_guard failureLock(failureMutex);
            if (!failure) {
                failure = error.what();
            }
            stopped = true;
        }
    };
    {
        // Leaving this scope joins the threads, which must happen before the failure and the
        // results are read without a lock. The workers watch the caller's stop token, not the one
        // jthread owns, so the join lets them finish their pieces.
        std::vector<std::jthread> workers;
        const std::size_t count = std::min<std::size_t>(cores, pieces.size());
        // Counts from 1 because the calling thread works too: 8 cores and 3 pieces start 2 extra
        // threads. Without pieces none starts and the result is empty.
        for (std::size_t i = 1; i < count; ++i) {
            workers.emplace_back(work);
        }
        work();
    }
    if (failure) {
        throw TranscriptionError(TranscriptionError::Kind::failed, *failure);
    }
    // A cancelled run may have left slots unfilled, so it throws here and does not return part of
    // the words.
    throwIfCancelled(stop);

    // Joined by piece index, whatever order the workers finished in.
    std::vector<RecognitionSegment> segments;
    for (auto& piece : results) {
        segments.insert(segments.end(), std::make_move_iterator(piece.begin()),
                        std::make_move_iterator(piece.end()));
    }
    return wordsFrom(segments);
}

} // namespace ostraline
