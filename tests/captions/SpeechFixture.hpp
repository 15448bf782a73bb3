#pragma once
// Speech made at test time: the flite voice "rms" (which the US English model recognises word for
// word), sox for silences and joins, the ffmpeg tool for the ".m4a" files the app hands over.

#include "support/TempDir.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace ostraline::test {

// A fresh folder under the system's temporary directory, removed with everything in it.
class SpeechDir : public support::TempDir {
public:
    SpeechDir()
        : support::TempDir("speech") {}
};

// Speaks each sentence, with `pause` seconds of silence between them and after the last, and
// writes the result as an AAC ".m4a" file (48000 Hz, mono). Returns the length in seconds.
double makeSpeech(const std::filesystem::path& m4a, const std::vector<std::string>& sentences,
                  double pause = 0.5);

// One spoken phrase of a timed recording and the silence before it.
struct SpokenPiece {
    std::string text;
    double pauseBefore = 0; // seconds
};

// Where each phrase's sound is in the file: from its first to its last 10 ms frame within 30 dB of
// its loudest, in seconds from the beginning of the file.
struct SpeechSpan {
    double start = 0;
    double end = 0;
};

// Speaks each phrase and joins them with exact silences (`pauseBefore` before each, `trailing` after
// the last), as an AAC ".m4a" file (48000 Hz, mono). Returns where each phrase's sound lies, measured
// on the joined samples before they are encoded.
std::vector<SpeechSpan> makeTimedSpeech(const std::filesystem::path& m4a,
                                        const std::vector<SpokenPiece>& pieces, double trailing);

// A movie with one video track and no audio.
void makeVideoOnly(const std::filesystem::path& path);

} // namespace ostraline::test
