/*
 * Groups recognised words into caption cues, finds the cue and word at a given time, and reads and
 * writes the track as JSON. cuesFrom turns a flat word list into cues; cue scans those by time,
 * and activeWord then finds the word within one. A cue stores no times of its own: start and end
 * read its first and last word, so the words must be in time order.
 */
#include "model/CaptionTrack.hpp"

#include "model/Hashing.hpp"

namespace ostraline {

CaptionTrack::Word::Word(std::string text, double start, double end, double confidence)
    : text(std::move(text))
    , start(start)
    , end(end)
    , confidence(confidence) {}

CaptionTrack::Word CaptionTrack::Word::decode(const JsonReader& reader) {
    return {reader.decode<std::string>("text"), reader.decode<double>("start"), reader.decode<double>("end"),
            reader.decode<double>("confidence")};
}

Json CaptionTrack::Word::encode() const {
    Json out = Json::object();
    encodeField(out, "text", text);
    encodeField(out, "start", start);
    encodeField(out, "end", end);
    encodeField(out, "confidence", confidence);
    return out;
}

CaptionTrack::Cue::Cue(Uuid id, std::vector<Word> words)
    : id(id)
    , words(std::move(words)) {}

double CaptionTrack::Cue::start() const {
    return words.empty() ? 0.0 : words.front().start;
}

double CaptionTrack::Cue::end() const {
    return words.empty() ? 0.0 : words.back().end;
}

std::string CaptionTrack::Cue::text() const {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += words[i].text;
    }
    return out;
}

// Both ends count, and a pause between two words still belongs to the cue although activeWord
// finds nothing there.
bool CaptionTrack::Cue::contains(double t) const {
    return start() <= t && t <= end();
}

// With words at 1.0 to 1.4 and 1.4 to 1.8, t = 1.4 gives index 0, the earlier word.
std::optional<std::size_t> CaptionTrack::Cue::activeWord(double t) const {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i].start <= t && t <= words[i].end) return i;
    return std::nullopt;
}

CaptionTrack::Cue CaptionTrack::Cue::decode(const JsonReader& reader) {
    return {reader.decode<Uuid>("id"), reader.decode<std::vector<Word>>("words")};
}

Json CaptionTrack::Cue::encode() const {
    Json out = Json::object();
    encodeField(out, "id", id);
    encodeField(out, "words", words);
    return out;
}

CaptionTrack::CaptionTrack(std::vector<Cue> cues, CaptionStyle style, bool isEnabled)
    : cues(std::move(cues))
    , style(std::move(style))
    , isEnabled(isEnabled) {}

std::optional<CaptionTrack::Cue> CaptionTrack::cue(double t) const {
    for (const auto& c : cues)
        if (c.contains(t)) return c;
    return std::nullopt;
}

namespace {

// Looks at the last character only: "e.g." ends a sentence, a full stop followed by a closing
// quote does not.
bool endsSentence(const std::string& text) {
    if (text.empty()) return false;
    const char last = text.back();
    return last == '.' || last == '?' || last == '!';
}

} // namespace

// With maximumWords 3 and pauseBreak 0.5, "Hi" (0 to 0.2), "there." (0.3 to 0.6), "So" (0.7 to
// 0.9), "we" (1.5 to 1.6) give three cues: "Hi there.", "So" and "we".
std::vector<CaptionTrack::Cue> CaptionTrack::cuesFrom(const std::vector<Word>& words, int maximumWords,
                                                      double pauseBreak) {
    std::vector<Cue> out;
    std::vector<Word> group;
    const auto close = [&] {
        if (group.empty()) return;
        out.emplace_back(Uuid(), std::move(group));
        // A moved-from vector has unspecified contents, so it is cleared before reuse.
        group.clear();
    };
    for (const auto& word : words) {
        // The pause is tested before the word joins; the sentence end and the count after.
        if (!group.empty() && word.start - group.back().end >= pauseBreak) close();
        group.push_back(word);
        // The size is cast to a signed type so that a zero or negative maximum gives one word per
        // cue.
        if (endsSentence(word.text) || static_cast<long long>(group.size()) >= maximumWords) close();
    }
    close();
    return out;
}

CaptionTrack CaptionTrack::decode(const JsonReader& reader) {
    return {reader.decode<std::vector<Cue>>("cues"), reader.decode<CaptionStyle>("style"),
            reader.decode<bool>("isEnabled")};
}

Json CaptionTrack::encode() const {
    Json out = Json::object();
    encodeField(out, "cues", cues);
    encodeField(out, "style", style);
    encodeField(out, "isEnabled", isEnabled);
    return out;
}

} // namespace ostraline

std::size_t
std::hash<ostraline::CaptionTrack::Word>::operator()(const ostraline::CaptionTrack::Word& w) const noexcept {
    return ostraline::hashValues(w.text, w.start, w.end, w.confidence);
}

// Folds the words in order after the id, covering the fields that operator== compares.
std::size_t
std::hash<ostraline::CaptionTrack::Cue>::operator()(const ostraline::CaptionTrack::Cue& cue) const noexcept {
    std::size_t seed = std::hash<ostraline::Uuid>{}(cue.id);
    for (const auto& w : cue.words)
        ostraline::hashCombine(seed, std::hash<ostraline::CaptionTrack::Word>{}(w));
    return seed;
}
