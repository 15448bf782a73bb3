#include "captions/SphinxDecoder.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sstream>
#include <stdexcept>

namespace ostraline {

namespace {

// The library writes its progress to stderr unless told otherwise; failures reach callers as errors.
void quietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

std::unordered_set<std::string> readFillers(const std::filesystem::path& noisedict) {
    std::unordered_set<std::string> words;
    if (noisedict.empty()) {
        return words;
    }
    std::ifstream file(noisedict);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string word;
        if (fields >> word) {
            words.insert(word);
        }
    }
    return words;
}

} // namespace

SphinxDecoder::SphinxDecoder(const SpeechModel& model)
    : fillers_(readFillers(model.fillerDictionary)) {
    quietLibraryLog();
    const std::string hmm = model.acousticModel.string();
    const std::string lm = model.languageModel.string();
    const std::string dict = model.dictionary.string();
    // Tighter pruning than the library's defaults (active HMMs and words per frame, phone lookahead)
    // decodes about a third faster with the same words on clear speech. The library's own silence
    // removal is off: it drops the silent frames before they are counted, so the frame numbers of
    // the words would no longer be times in the audio.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                   dict.c_str(), "-maxhmmpf", "3000", "-maxwpf", "5", "-pl_window", "10",
                                   "-remove_silence", "no", nullptr);
    if (config == nullptr) {
        throw std::runtime_error("cannot configure the speech model in " + model.directory.string());
    }
    decoder_ = ps_init(config);
    cmd_ln_free_r(config); // the decoder keeps its own reference
    if (decoder_ == nullptr) {
        throw std::runtime_error("cannot load the speech model in " + model.directory.string());
    }
}

SphinxDecoder::~SphinxDecoder() {
    ps_free(decoder_);
}

std::string SphinxDecoder::cleanToken(const std::string& token) const {
    if (token.empty() || fillers_.contains(token)) {
        return {};
    }
    const bool bracketed =
        (token.front() == '<' && token.back() == '>') || (token.front() == '[' && token.back() == ']') ||
        (token.size() >= 4 && token.starts_with("++") && token.ends_with("++")) || token == "(NULL)";
    if (bracketed) {
        return {};
    }
    // An alternate pronunciation is the word followed by its number in parentheses.
    if (token.back() == ')') {
        const std::size_t open = token.rfind('(');
        if (open != std::string::npos && open > 0 && open + 2 < token.size() &&
            std::all_of(token.begin() + static_cast<std::ptrdiff_t>(open) + 1, token.end() - 1,
                        [](char c) { return c >= '0' && c <= '9'; })) {
            return token.substr(0, open);
        }
    }
    return token;
}

std::vector<RecognitionSegment> SphinxDecoder::decode(std::span<const std::int16_t> samples, double offset) {
    std::vector<RecognitionSegment> segments;
    if (samples.empty()) {
        return segments;
    }
    if (ps_start_utt(decoder_) < 0) {
        throw std::runtime_error("the recogniser could not start");
    }
    // The whole stretch in one call, so that cepstral normalisation sees all of it.
    if (ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, TRUE) < 0) {
        ps_end_utt(decoder_);
        throw std::runtime_error("the recogniser could not process the audio");
    }
    if (ps_end_utt(decoder_) < 0) {
        throw std::runtime_error("the recogniser could not finish");
    }
    logmath_t* logmath = ps_get_logmath(decoder_);
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg != nullptr; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        const std::string text = cleanToken(word != nullptr ? word : "");
        if (text.empty()) {
            continue;
        }
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(seg, &startFrame, &endFrame);
        int32 acoustic = 0;
        int32 language = 0;
        int32 backoff = 0;
        const double posterior = logmath_exp(logmath, ps_seg_prob(seg, &acoustic, &language, &backoff));
        RecognitionSegment segment;
        segment.substring = text;
        segment.timestamp = offset + static_cast<double>(startFrame) / frameRate;
        segment.duration = static_cast<double>(std::max(endFrame - startFrame + 1, 0)) / frameRate;
        segment.confidence = std::isfinite(posterior) ? std::clamp(posterior, 0.0, 1.0) : 0.0;
        segments.push_back(std::move(segment));
    }
    return segments;
}

} // namespace ostraline
