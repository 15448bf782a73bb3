/*
 * Makes test media and measures what comes back from it. Movies come from the ffmpeg tool, driven
 * by an argument list built here; single pictures are drawn in memory with their number written as
 * black and white blocks. The drawing and the reading of those blocks share the constants below
 * and must change together. The measuring functions reduce pictures or samples to a few numbers
 * that a test can hold against a tolerance.
 */
#include "MediaTestSupport.hpp"

#include "support/Tools.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace ostraline::test {

// ASSERT_TRUE needs a void function and leaves only this one: the caller carries on after a
// failure, with the test already marked as failed.
void runFfmpeg(const std::vector<std::string>& arguments) {
    ASSERT_TRUE(support::runFfmpeg(arguments)) << "ffmpeg failed";
}

void makeMovie(const std::filesystem::path& path, const std::vector<Tone>& tones, double seconds, int width,
               int height, int fps, const std::vector<std::string>& extra) {
    const std::string duration = std::to_string(seconds);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                                         ":rate=" + std::to_string(fps) + ":duration=" + duration};
    // Input 0 is the picture, so tone `i` becomes input `i + 1`, the number the `-map` options
    // below use.
    for (const Tone& tone : tones) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=" + std::to_string(tone.frequency) + ":sample_rate=" +
                                     std::to_string(tone.sampleRate) + ":duration=" + duration +
                                     // the same signal at full level on both channels
                                     (tone.channels == 2 ? ",pan=stereo|c0=c0|c1=c0" : "")});
    }
    // Any `-map` turns off the tool's own choice of streams, which would keep a single audio
    // track. The order of the maps sets the order of the tracks.
    args.insert(args.end(), {"-map", "0:v"});
    for (std::size_t i = 0; i < tones.size(); ++i)
        args.insert(args.end(), {"-map", std::to_string(i + 1) + ":a"});
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-threads", "4"});
    for (std::size_t i = 0; i < tones.size(); ++i) {
        const std::string s = std::to_string(i);
        args.insert(args.end(), {"-c:a:" + s, "aac"});
    }
    // The tool applies options to the file named after them, so these must come before the output
    // path.
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path.string());
    runFfmpeg(args);
}

namespace {

// Ten blocks hold numbers from 0 to 1023. With the margin of 4 they need a picture at least 4 + 9
// × 20 + 16 = 200 wide and 20 high.
constexpr int blockSize = 16;
constexpr int blockStep = 20;
constexpr int blockBits = 10;

} // namespace

VideoFrame makePattern(int width, int height, int number, bool alpha) {
    VideoFrame frame = VideoFrame::allocate(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame.row(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = static_cast<std::uint8_t>(64 + (x + y) * 128 / (width + height));
            row[4 * x + 1] = static_cast<std::uint8_t>(32 + y * 192 / height);
            row[4 * x + 2] = static_cast<std::uint8_t>(32 + x * 192 / width);
            // Dividing by `height - 1` makes the last row exactly 0, and requires a height of at
            // least 2 when `alpha` is set.
            row[4 * x + 3] = alpha ? static_cast<std::uint8_t>(255 - y * 255 / (height - 1)) : 255;
        }
    }
    // The lowest bit is leftmost: number 5 turns on bits 0 and 2, so the blocks at x = 4 and x =
    // 44 are white. Alpha keeps its gradient under the blocks.
    for (int bit = 0; bit < blockBits; ++bit) {
        const std::uint8_t value = (number >> bit) & 1 ? 240 : 16;
        for (int y = 4; y < 4 + blockSize; ++y) {
            std::uint8_t* row = frame.row(y);
            for (int x = 4 + bit * blockStep; x < 4 + bit * blockStep + blockSize; ++x)
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = value;
        }
    }
    return frame;
}

int readPatternNumber(const BgraView& view) {
    int number = 0;
    for (int bit = 0; bit < blockBits; ++bit) {
        // Reads the middle of each block (x = 12, 32, 52 and so on), furthest from the edges that
        // lossy coding blurs.
        const int x = 4 + bit * blockStep + blockSize / 2, y = 4 + blockSize / 2;
        const std::uint8_t* p = view.row(y) + 4 * x;
        if ((p[0] + p[1] + p[2]) / 3 > 128) number |= 1 << bit;
    }
    return number;
}

PictureDifference compare(const BgraView& a, const BgraView& b) {
    PictureDifference d;
    if (a.width != b.width || a.height != b.height) {
        // Pictures of different sizes have no matching pixels; 1e9 is far above the 255 a real
        // mean can reach, so a test's limit fails.
        d.colour = d.alpha = 1e9;
        return d;
    }
    double colour = 0, alpha = 0;
    for (int y = 0; y < a.height; ++y) {
        const std::uint8_t* p = a.row(y);
        const std::uint8_t* q = b.row(y);
        for (int x = 0; x < a.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(p[4 * x + c] - q[4 * x + c]);
                colour += diff;
                d.maxColour = std::max(d.maxColour, diff);
            }
            const int alphaDiff = std::abs(p[4 * x + 3] - q[4 * x + 3]);
            alpha += alphaDiff;
            d.maxAlpha = std::max(d.maxAlpha, alphaDiff);
        }
    }
    const double pixels = static_cast<double>(a.width) * a.height;
    // Three channels per pixel: in a picture of 2 pixels where one channel is off by 12, the mean
    // is 12 / 6 = 2 and the maximum 12.
    d.colour = colour / (3 * pixels);
    d.alpha = alpha / pixels;
    return d;
}

ToneMeasure measureTone(std::span<const float> samples, int sampleRate) {
    ToneMeasure m;
    if (samples.size() < 2) return m;
    double sum = 0;
    for (float s : samples) {
        sum += double(s) * s;
        m.peak = std::max(m.peak, double(std::fabs(s)));
    }
    m.rms = std::sqrt(sum / samples.size());
    // Frequency from the first and last upward crossings, interpolated between samples.
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // Strictly below zero and then at or above it, so a sample of exactly 0 counts once and
        // the divisor below is never 0.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // With -0.1 at index 4 and 0.3 at index 5, the crossing lies at 4 + 0.1 / 0.4 = 4.25.
            const double at = (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    // Crossings enclose one period fewer than their count: three at 10, 110 and 210 give 2 × 48000
    // / 200 = 480 Hz. With fewer than two, the frequency stays 0.
    if (crossings >= 2) m.frequency = (crossings - 1) * sampleRate / (last - first);
    return m;
}

std::vector<std::vector<std::uint8_t>> decodeWithTool(const std::filesystem::path& path, int width,
                                                      int height) {
    const std::filesystem::path raw = path.string() + ".bgra";
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel",   "error", "-nostdin",
                                     "-y",     "-i",           path.string(), "-map",  "0:v:0",
                                     "-f",     "rawvideo",     "-pix_fmt",    "bgra",  raw.string()};
    EXPECT_EQ(support::runProgram(args), 0);
    std::ifstream in(raw, std::ios::binary);
    // Raw video has no header, so `width` and `height` must be the movie's own, or the frames are
    // split in the wrong places.
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
    std::vector<std::vector<std::uint8_t>> frames;
    for (;;) {
        std::vector<std::uint8_t> frame(frameBytes);
        // A read that comes up short ends the loop, so a partial frame at the end is dropped.
        if (!in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frameBytes))) break;
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace ostraline::test
