/*
 * Checks that pauses in speech are found and turned into a TimeMap of removed ranges, both from
 * raw samples and from media files. The sample tests build signals whose peak is known window by
 * window, so each cut can be worked out by hand and compared to 1e-9 s. The file tests use
 * synthesised speech around a pause of exactly two seconds. Their fixture measures the first part
 * while building the files, and the expected cut is derived from that length.
 */
#include "AudioFixture.hpp"
#include "audio/SilenceDetector.hpp"
#include "support/Tools.hpp"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace ostraline {
namespace {

namespace fs = std::filesystem;
using test::support::runQuietly;

constexpr double rate = 48000;

// The threshold is a fraction of the reference peak, not an absolute level, and both times are in
// seconds. Padding comes off each end of a pause before the rest is compared with the minimum.
SilenceTrim trim(double threshold, double minimumSilence, double padding, bool enabled = true) {
    return {enabled, threshold, minimumSilence, padding};
}

// `seconds` of samples at 48 kHz in 20 ms windows: every window peaks at `loud`, except those in
// [quietFrom, quietTo), which peak at `quiet`.
std::vector<float> windows(double seconds, std::size_t quietFrom, std::size_t quietTo, float loud = 0.5f,
                           float quiet = 0.0f) {
    // A window is 48000 × 0.02 = 960 samples, so window 100 starts at 2 s. A length that is no
    // whole number of windows leaves a short last one: 9.99 s gives 499 windows and about half of
    // another.
    std::vector<float> x(static_cast<std::size_t>(seconds * rate), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::size_t w = i / 960;
        const bool isQuiet = w >= quietFrom && w < quietTo;
        // One peak sample per window, the rest lower, so the peak and not the mean decides.
        const float level = isQuiet ? quiet : loud;
        // The peak sits at sample 480, the middle of its window. With a level of 0.5 the other
        // samples alternate between -0.125 and 0.125.
        x[i] = (i % 960 == 480) ? level : level * 0.25f * ((i % 2) ? 1.0f : -1.0f);
    }
    return x;
}

TEST(SilenceAnalysis, WorkedExampleAndItsEdges) {
    // 10 s, quiet windows 100 to 199 (2 s to 4 s), reference 0.5, threshold 0.08: level 0.04.
    const double T = 0.02;
    // This is 3.88 - 2.12 = 1.76 s. Repeating the arithmetic gives the same rounding; a literal
    // 1.76 could differ in the last bit and push the equality case to the wrong side of the
    // minimum.
    const double exact =
        (200 * T - 0.12) - (100 * T + 0.12); // the padded length, as the analysis computes it
    // The duration is given apart from the samples and must come back unchanged as the source
    // duration, even when there are no samples at all.
    struct Case {
        const char* name;
        std::vector<float> samples;
        SilenceTrim settings;
        double duration;
        std::vector<TimeRange> removals;
    };
    // A threshold of 0 acting as 0.001 puts the level at 0.001 × 0.5 = 0.0005, between the peaks
    // 0.0004 and 0.0006 of the two cases. Windows 100 to 144 span 2.0 to 2.9 s, and padding leaves
    // 0.66 s, under the minimum of 0.7. Windows 100 to 109 span 2.0 to 2.2 s, where padding would
    // give 2.12 to 2.08: that length of -0.04 exceeds a minimum of -1, yet nothing may be cut.
    const std::vector<Case> cases{
        {"the example", windows(10, 100, 200), trim(0.08, 0.7, 0.12), 10, {{2.12, 3.88}}},
        {"padded length equal to the minimum is removed",
         windows(10, 100, 200),
         trim(0.08, exact, 0.12),
         10,
         {{2.12, 3.88}}},
        {"just over the minimum is kept", windows(10, 100, 200), trim(0.08, exact + 1e-9, 0.12), 10, {}},
        {"disabled", windows(10, 100, 200), trim(0.08, 0.7, 0.12, false), 10, {}},
        // Threshold 1/16 makes the level 1/32, which a float holds exactly.
        {"a peak equal to the level is loud",
         windows(10, 100, 200, 0.5f, 0.03125f),
         trim(0.0625, 0.7, 0.12),
         10,
         {}},
        {"just under the level is quiet",
         windows(10, 100, 200, 0.5f, 0.0312f),
         trim(0.0625, 0.7, 0.12),
         10,
         {{2.12, 3.88}}},
        {"threshold 0 acts as 0.001",
         windows(10, 100, 200, 0.5f, 0.0004f),
         trim(0, 0.7, 0.12),
         10,
         {{2.12, 3.88}}},
        {"threshold 0 does not silence 0.0006",
         windows(10, 100, 200, 0.5f, 0.0006f),
         trim(0, 0.7, 0.12),
         10,
         {}},
        {"an opening pause keeps its padding",
         windows(10, 0, 100),
         trim(0.08, 0.7, 0.12),
         10,
         {{0.12, 1.88}}},
        {"a closing pause ends a padding before the last window",
         windows(10, 400, 500),
         trim(0.08, 0.7, 0.12),
         10,
         {{8.12, 9.88}}},
        // 9.99 s: the last window is short and ends at 10.0; the removal is clamped to the duration.
        {"a closing pause is clamped to the duration",
         windows(9.99, 400, 500),
         trim(0.08, 0.7, 0),
         9.99,
         {{8.0, 9.99}}},
        {"a pause shorter than padding and minimum stays",
         windows(10, 100, 145),
         trim(0.08, 0.7, 0.12),
         10,
         {}},
        {"a negative minimum cuts no inverted range", windows(10, 100, 110), trim(0.08, -1, 0.12), 10, {}},
        {"a reference below 0.001 is silence",
         windows(10, 100, 200, 0.00099f),
         trim(0.08, 0.7, 0.12),
         10,
         {}},
        {"a reference just above 0.001 is analysed",
         windows(10, 100, 200, 0.0011f),
         trim(0.08, 0.7, 0.12),
         10,
         {{2.12, 3.88}}},
        {"fewer samples than a window", std::vector<float>(100, 0.5f), trim(0.5, 0, 0), 1, {}},
        {"no samples", {}, trim(0.08, 0.7, 0.12), 3, {}},
    };
    for (const auto& c : cases) {
        const TimeMap map = SilenceDetector::detect(c.samples, rate, c.settings, c.duration);
        EXPECT_EQ(map.sourceDuration(), c.duration) << c.name;
        // Fatal, because the loop below indexes both lists by the expected count. It ends the
        // whole test, so the cases after a mismatch do not run.
        ASSERT_EQ(map.removals().size(), c.removals.size()) << c.name;
        for (std::size_t i = 0; i < c.removals.size(); ++i) {
            EXPECT_NEAR(map.removals()[i].lowerBound, c.removals[i].lowerBound, 1e-9) << c.name;
            EXPECT_NEAR(map.removals()[i].upperBound, c.removals[i].upperBound, 1e-9) << c.name;
        }
    }
}

TEST(SilenceAnalysis, WindowLengthFollowsTheSampleRate) {
    // At 100 Hz a window is 2 samples; at 10 Hz it is one sample (0.2 truncated, then at least 1).
    std::vector<float> x(200, 0.5f);
    std::fill(x.begin() + 50, x.begin() + 150, 0.0f);
    // Samples 50 to 149 are quiet, which is 0.5 to 1.5 s at this rate; padding of 0.1 s leaves 0.6
    // to 1.4.
    const TimeMap at100 = SilenceDetector::detect(x, 100, trim(0.08, 0.5, 0.1), 2);
    ASSERT_EQ(at100.removals().size(), 1u);
    EXPECT_NEAR(at100.removals()[0].lowerBound, 0.6, 1e-9);
    EXPECT_NEAR(at100.removals()[0].upperBound, 1.4, 1e-9);
    // The same samples now span 5 to 15 s. Times must come from the real window length, here one
    // sample or 0.1 s: taking 20 ms per window would put the start at 50 × 0.02 = 1 s.
    const TimeMap at10 = SilenceDetector::detect(x, 10, trim(0.08, 0.5, 0.1), 20);
    ASSERT_EQ(at10.removals().size(), 1u);
    EXPECT_NEAR(at10.removals()[0].lowerBound, 5.1, 1e-9);
    EXPECT_NEAR(at10.removals()[0].upperBound, 14.9, 1e-9);
}

// Samples in a 16-bit mono WAV file, from its "data" chunk.
std::size_t wavSamples(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // The search starts after the 12 bytes of RIFF header. It looks for the chunk by name because
    // other chunks may stand between the header and the samples.
    const std::size_t data = bytes.find("data", 12);
    EXPECT_NE(data, std::string::npos);
    std::uint32_t size = 0;
    // The chunk's size in bytes follows its four-letter name. It is copied out because the
    // position need not be aligned for a 32-bit read; WAV stores it little-endian, so this relies
    // on a little-endian machine.
    std::memcpy(&size, bytes.data() + data + 4, 4);
    return size / 2;
}

// Speech, exactly two seconds of silence, speech; the voice alone and as the second track of a
// movie whose first track (system audio) is a tone without pauses.
class SpokenPause : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        const auto& d = *dir;
        // In the sox call, "silence" strips quiet only from the start of a sound, so the clip is
        // reversed to strip its tail the same way and then reversed back. Any quiet left at the
        // join would lengthen the pause beyond two seconds and shift the expected cut.
        for (const char* part : {"first", "second"}) {
            const std::string text = std::string(part) == "first" ? "hello there, this is the first part"
                                                                  : "and here is the second part of it";
            ASSERT_TRUE(test::support::speak(text, d / (std::string(part) + ".wav")));
            // 48 kHz, with flite's own quiet lead-in and tail cut off.
            ASSERT_TRUE(runQuietly({"sox", (d / (std::string(part) + ".wav")).string(), "-r", "48000",
                                    (d / (std::string(part) + "-48k.wav")).string(), "silence", "1", "0.005",
                                    "2%", "reverse", "silence", "1", "0.005", "2%", "reverse"}));
        }
        // Measured after the stripping and before the padding, so this is the moment the pause
        // begins in speech.wav.
        firstLength = static_cast<double>(wavSamples(d / "first-48k.wav")) / rate;
        ASSERT_TRUE(runQuietly(
            {"sox", (d / "first-48k.wav").string(), (d / "first-padded.wav").string(), "pad", "0", "2"}));
        // Joins the padded first part and the second, which puts the pause at firstLength to
        // firstLength + 2 s.
        ASSERT_TRUE(runQuietly({"sox", (d / "first-padded.wav").string(), (d / "second-48k.wav").string(),
                                (d / "speech.wav").string()}));
        ASSERT_TRUE(test::ffmpeg(
            {"-i", (d / "speech.wav").string(), "-c:a", "aac", "-b:a", "192k", (d / "voice.m4a").string()}));
        // Input 0 is the picture, 1 the tone and 2 the speech, and the -map options keep that
        // order. The output path has to be the last argument.
        auto movie = test::video(6);
        const auto tone = test::tone("0.3*sin(2*PI*440*t)", 6);
        movie.insert(movie.end(), tone.begin(), tone.end());
        for (const std::string& a : std::vector<std::string>{
                 "-i", (d / "speech.wav").string(), "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v",
                 "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}) {
            movie.push_back(a);
        }
        movie.push_back((d / "recording.mov").string());
        ASSERT_TRUE(test::ffmpeg(movie));
        ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=10:duration=1.5", "-c:v",
                                  "libx264", "-pix_fmt", "yuv420p", (d / "silent.mp4").string()}));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static test::TempDir* dir;
    // Written once in SetUpTestSuite and only read afterwards.
    static double firstLength;
};
test::TempDir* SpokenPause::dir = nullptr;
double SpokenPause::firstLength = 0;

TEST_F(SpokenPause, OneRemovalWhereTheSilenceIs) {
    const SilenceTrim settings = trim(0.08, 0.7, 0.12);
    for (const char* file : {"voice.m4a", "recording.mov"}) {
        // In recording.mov the tone runs through the pause, so the cut can be found only if the
        // speech track is judged apart from the tone; a blend of both tracks would have no quiet
        // windows there.
        const TimeMap map = SilenceDetector().detect(*dir / file, settings);
        ASSERT_EQ(map.removals().size(), 1u) << file;
        // The tolerance of 20 ms is one analysis window, since a pause can only begin or end on a
        // window boundary.
        EXPECT_NEAR(map.removals()[0].lowerBound, firstLength + 0.12, 0.02) << file;
        EXPECT_NEAR(map.removals()[0].upperBound, firstLength + 2.0 - 0.12, 0.02) << file;
    }
    // Switched off, the movie is still read: a missing one fails, an existing one gives no cuts.
    EXPECT_TRUE(SilenceDetector().detect(*dir / "voice.m4a", trim(0.08, 0.7, 0.12, false)).isIdentity());
    EXPECT_ANY_THROW(SilenceDetector().detect(*dir / "missing.mov", trim(0.08, 0.7, 0.12, false)));
}

// A movie without sound is no error here: nothing is cut, and the length still comes from the
// movie. The tolerance of 0.05 s is half a frame at 10 frames per second.
TEST_F(SpokenPause, MovieWithoutAudioGivesTheIdentityMap) {
    const TimeMap map = SilenceDetector().detect(*dir / "silent.mp4", trim(0.08, 0.7, 0.12));
    EXPECT_TRUE(map.isIdentity());
    EXPECT_NEAR(map.sourceDuration(), 1.5, 0.05);
}

} // namespace
} // namespace ostraline
