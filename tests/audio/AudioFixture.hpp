#pragma once
// Test media made at test time with the ffmpeg tool, in a private temporary folder.

#include "support/TempDir.hpp"
#include "support/Tools.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostraline::test {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir : public support::TempDir {
public:
    TempDir()
        : support::TempDir("audio") {}
};

// Runs ffmpeg with the arguments (no shell) and reports whether it succeeded.
inline bool ffmpeg(const std::vector<std::string>& arguments) {
    return support::runFfmpeg(arguments);
}

// An ffmpeg input: a mono 48 kHz signal given as an aevalsrc expression in t, lasting `seconds`.
inline std::vector<std::string> tone(const std::string& expression, double seconds) {
    return {"-f", "lavfi", "-i",
            "aevalsrc=exprs=" + expression + ":sample_rate=48000:duration=" + std::to_string(seconds)};
}

inline std::vector<std::string> video(double seconds) {
    return {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=10:duration=" + std::to_string(seconds)};
}

// ffmpeg arguments for a movie at `path`: `seconds` of video, then one mono track per aevalsrc
// expression of `tracks`, stored with `audioCodec`; a track lasts `seconds` unless `trackSeconds`
// says otherwise.
inline std::vector<std::string> movieWithTracks(const std::filesystem::path& path,
                                                const std::vector<std::string>& tracks, double seconds,
                                                const std::string& audioCodec,
                                                std::vector<double> trackSeconds = {}) {
    trackSeconds.resize(tracks.size(), seconds);
    auto args = video(seconds);
    std::vector<std::string> maps = {"-map", "0:v"};
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto t = tone(tracks[i], trackSeconds[i]);
        args.insert(args.end(), t.begin(), t.end());
        maps.insert(maps.end(), {"-map", std::to_string(i + 1) + ":a"});
    }
    args.insert(args.end(), maps.begin(), maps.end());
    args.insert(args.end(), {"-c:v", "libx264", "-c:a", audioCodec, path.string()});
    return args;
}

// The amplitude of a sine of `frequency` Hz in samples [from, to) at 48 kHz.
inline double amplitudeAt(const std::vector<float>& x, double frequency, std::size_t from, std::size_t to) {
    double re = 0, im = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / 48000;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

// The audio track `ordinal` of a file, decoded as the renderer decodes it.
std::vector<float> decodeFile(const std::filesystem::path& path, std::size_t ordinal = 0);

struct TrackFacts {
    std::size_t trackCount = 0;
    std::string codecName;
    int sampleRate = 0;
    int channels = 0;
};
// What the file says about itself and its first track.
TrackFacts describe(const std::filesystem::path& path);

inline float peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float p = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) {
        p = std::max(p, std::fabs(x[i]));
    }
    return p;
}

} // namespace ostraline::test
