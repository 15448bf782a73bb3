#pragma once
// Helpers for the media tests: a private temporary folder, the ffmpeg tool for making test media,
// a frame pattern that carries its frame number, and measurements of a tone.

#include "media/VideoFrame.hpp"
#include "support/TempDir.hpp"

#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace ostraline {
// Readable times in test failures.
inline void PrintTo(const MediaTime& t, std::ostream* out) {
    *out << t.value << " × " << t.timeBase.num << "/" << t.timeBase.den << " (" << t.seconds() << " s)";
}
} // namespace ostraline

namespace ostraline::test {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir : public support::TempDir {
public:
    TempDir()
        : support::TempDir("media") {}
};

// Runs the ffmpeg tool with these arguments (quiet, overwriting); fails the test when it fails.
void runFfmpeg(const std::vector<std::string>& arguments);

// Makes a movie with the ffmpeg tool: testsrc2 at `width`×`height`, `fps`, `seconds` long, encoded
// with libx264, followed by one AAC track per entry of `tones` (frequency in Hz; channels; rate).
struct Tone {
    int frequency = 440;
    int channels = 1;
    int sampleRate = 48000;
};
void makeMovie(const std::filesystem::path& path, const std::vector<Tone>& tones, double seconds = 2.0,
               int width = 320, int height = 180, int fps = 30, const std::vector<std::string>& extra = {});

// A picture whose colours change smoothly across it and whose top row of blocks spells `number` in
// binary (white for 1), so that the number survives lossy coding. With `alpha`, alpha falls from
// 255 at the top to 0 at the bottom; otherwise it is 255.
VideoFrame makePattern(int width, int height, int number, bool alpha = false);
// The number spelled by the blocks of a decoded picture.
int readPatternNumber(const BgraView& view);

// Mean absolute difference per channel value (blue, green, red) and of alpha between two pictures.
struct PictureDifference {
    double colour = 0;
    double alpha = 0;
    int maxColour = 0;
    int maxAlpha = 0;
};
PictureDifference compare(const BgraView& a, const BgraView& b);

// A tone's frequency from its upward zero crossings, and its RMS level.
struct ToneMeasure {
    double frequency = 0;
    double rms = 0;
    double peak = 0;
};
ToneMeasure measureTone(std::span<const float> samples, int sampleRate);

// Raw BGRA frames of a file decoded by the ffmpeg tool (the reference decoder).
std::vector<std::vector<std::uint8_t>> decodeWithTool(const std::filesystem::path& path, int width,
                                                      int height);

} // namespace ostraline::test
