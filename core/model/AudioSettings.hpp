#pragma once
// The levels and switches of a project's audio clean-up and mix, its silence trimming and an
// optional music bed. Gains are linear factors (1 leaves the level unchanged), amounts run from
// 0 to 1, lengths are seconds; nothing here checks ranges.

#include "model/Json.hpp"
#include "model/Url.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ostraline {

struct SilenceTrim {
    bool isEnabled = false;    // whether detected silences are cut from the output
    double threshold = 0;      // silence level as a linear fraction of the voice's reference level
    double minimumSilence = 0; // shortest pause removed, after the padding is taken off
    double padding = 0;        // part of each pause kept on each side of it

    friend bool operator==(const SilenceTrim&, const SilenceTrim&) = default;

    static SilenceTrim decode(const JsonReader& reader);
    Json encode() const;
};

struct MusicBed {
    Url url; // the music file
    std::string name;
    double gain = 0;
    double fadeIn = 0;
    double fadeOut = 0;
    bool loops = false; // repeats when shorter than the video
    double duckUnderVoice = 0;
    double startOffset = 0; // seconds of the file's beginning skipped

    friend bool operator==(const MusicBed&, const MusicBed&) = default;

    static MusicBed decode(const JsonReader& reader);
    Json encode() const;
};

struct AudioSettings {
    double systemGain = 0;
    double voiceGain = 0;
    bool enhanceVoice = false;
    double noiseReduction = 0;
    double presence = 0;
    double compression = 0;
    double ducking = 0; // how far system audio is lowered while the voice speaks
    bool clickSounds = false;
    double clickGain = 0;
    bool normalize = false;
    SilenceTrim silence;
    std::optional<MusicBed> music;

    // True when the audio needs no processing at all; the comparisons are exact.
    bool isPassthrough() const;

    friend bool operator==(const AudioSettings&, const AudioSettings&) = default;

    // "music" is optional (missing or null means none); every other key is required.
    static AudioSettings decode(const JsonReader& reader);
    // "music" is left out when absent.
    Json encode() const;
};

} // namespace ostraline

template <> struct std::hash<ostraline::SilenceTrim> {
    std::size_t operator()(const ostraline::SilenceTrim& trim) const noexcept;
};
template <> struct std::hash<ostraline::MusicBed> {
    std::size_t operator()(const ostraline::MusicBed& bed) const noexcept;
};
template <> struct std::hash<ostraline::AudioSettings> {
    std::size_t operator()(const ostraline::AudioSettings& settings) const noexcept;
};
