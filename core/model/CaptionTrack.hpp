#pragma once
// The captions of a project: recognised words grouped into cues (phrases shown at a time), the
// style they are drawn in, and whether they are drawn. Times are seconds in source time; the
// preview and the exporter use the output-time copy made by TimeMap.

#include "model/CaptionStyle.hpp"
#include "model/Json.hpp"
#include "model/Uuid.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostraline {

struct CaptionTrack {
    // One recognised word, with its punctuation.
    struct Word {
        std::string text;
        double start;
        double end;
        double confidence;

        Word(std::string text, double start, double end, double confidence);

        friend bool operator==(const Word&, const Word&) = default;

        static Word decode(const JsonReader& reader);
        Json encode() const;
    };

    // One phrase. Its id is the caption renderer's cache key.
    struct Cue {
        Uuid id;
        std::vector<Word> words;

        Cue(Uuid id, std::vector<Word> words);

        // The first word's start, or 0 without words.
        double start() const;
        // The last word's end, or 0 without words.
        double end() const;
        // The words joined by single spaces.
        std::string text() const;
        // start <= t <= end; a cue without words contains only 0.
        bool contains(double t) const;
        // Index of the first word with start <= t <= end; none between words.
        std::optional<std::size_t> activeWord(double t) const;

        friend bool operator==(const Cue&, const Cue&) = default;

        static Cue decode(const JsonReader& reader);
        Json encode() const;
    };

    std::vector<Cue> cues;
    CaptionStyle style;
    bool isEnabled;

    CaptionTrack(std::vector<Cue> cues, CaptionStyle style, bool isEnabled);

    // A copy of the first cue that contains t, or none.
    std::optional<Cue> cue(double t) const;

    // Groups words into cues: a pause of pauseBreak seconds or more before a word starts a new cue;
    // a word ending in ".", "?" or "!" ends one, and so does reaching maximumWords words. Every
    // cue gets a new random id.
    static std::vector<Cue> cuesFrom(const std::vector<Word>& words, int maximumWords, double pauseBreak);

    static CaptionTrack decode(const JsonReader& reader);
    Json encode() const;
};

} // namespace ostraline

template <> struct std::hash<ostraline::CaptionTrack::Word> {
    std::size_t operator()(const ostraline::CaptionTrack::Word& word) const noexcept;
};
template <> struct std::hash<ostraline::CaptionTrack::Cue> {
    std::size_t operator()(const ostraline::CaptionTrack::Cue& cue) const noexcept;
};
