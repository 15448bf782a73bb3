#pragma once
// Test media for the exporter, made with the ffmpeg tool, and what an exported movie holds, read
// back through the media layer.

#include "support/TempDir.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ostraline::exporttest {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir : public test::support::TempDir {
public:
    TempDir()
        : test::support::TempDir("export") {}
};

// Runs the ffmpeg tool with these arguments (quiet, overwriting, no shell); true when it succeeds.
bool runFfmpeg(const std::vector<std::string>& arguments);

// A 320 × 180 H.264 movie. `numbered`: frame N spells N in binary across eight columns, bit 0 on
// the left (white for 1), so the frame shown survives scaling and lossy coding; else a moving
// test pattern. One AAC sine track per entry
// of `tones` (Hz), each on its own track.
bool makeRecording(const std::filesystem::path& path, double seconds, int fps, const std::vector<int>& tones,
                   bool numbered = false);
// A take as the recorder writes it (a fragmented QuickTime movie, H.264 as the recorder encodes it,
// one AAC sine track per entry of `tones`), with frames numbered as makeRecording's; then cut inside
// the data of fragment `fragment` (1 = the first), `whereInData` of the way through, as a recorder
// killed while writing that fragment leaves it.
bool makeCutShortTake(const std::filesystem::path& path, double seconds, int fps,
                      const std::vector<int>& tones, int fragment, double whereInData);
// The numbers of the frames of a movie made by makeRecording or makeCutShortTake as the ffmpeg tool
// decodes them, each frame once.
std::vector<int> toolFrameNumbers(const std::filesystem::path& path);
// An M4A file with one AAC tone and no video.
bool makeAudioOnly(const std::filesystem::path& path, double seconds);

struct MovieInfo {
    std::string majorBrand; // "isom" for MPEG-4, "qt  " for QuickTime
    std::string videoCodec; // FFmpeg's codec name
    std::string videoTag;   // "avc1", "hvc1", "ap4h"
    int width = 0;
    int height = 0;
    double frameRate = 0;
    bool hasAlpha = false;
    std::vector<double> frameTimes; // of every decoded frame, seconds
    double videoDuration = 0;
    int audioTracks = 0;
    std::string audioCodec;
    double audioDuration = 0;
};
MovieInfo probeMovie(const std::filesystem::path& path);

struct Pixel {
    int blue = 0;
    int green = 0;
    int red = 0;
    int alpha = 0;
};
// The number each decoded frame of a movie made from a numbered recording spells (the recording
// filling the whole picture).
std::vector<int> frameNumbers(const std::filesystem::path& path);
// One pixel (x, y from the top left) of each decoded frame, in order.
std::vector<Pixel> pixelsAt(const std::filesystem::path& path, int x, int y);

// The largest mean difference per colour value, over the frames of two movies of one size, inside
// the box of `width` × `height` pixels at (x, y).
double regionDifference(const std::filesystem::path& a, const std::filesystem::path& b, int x, int y,
                        int width, int height);

// The packets of a movie in file order: how many video packets come before the first audio packet.
struct PacketOrder {
    int videoPackets = 0;
    int audioPackets = 0;
    int videoBeforeFirstAudio = 0;
};
PacketOrder packetOrder(const std::filesystem::path& path);

} // namespace ostraline::exporttest
