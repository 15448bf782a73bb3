#include "MediaTestSupport.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "model/OperationCancelled.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace ostraline;

namespace {

class AudioReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        movie = dir->path() / "tones.mov";
        // The tool's sine source has amplitude 1/8: an RMS of 1/(8·√2).
        test::makeMovie(movie, {{440, 1, 48000}, {1000, 2, 44100}, {660, 1, 22050}}, 2.0);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static test::TempDir* dir;
    static std::filesystem::path movie;
};

test::TempDir* AudioReaderTest::dir = nullptr;
std::filesystem::path AudioReaderTest::movie;

constexpr double toneRms = 0.125 / 1.4142135623730951;

} // namespace

// Each track comes back as mono at 48 kHz at its own frequency and level, whatever its rate and
// channel count, for the whole 2 s.
TEST_F(AudioReaderTest, TonesComeBackAtTheirFrequencyAndLevel) {
    struct Case {
        int track;
        double frequency;
    };
    for (const Case c : {Case{1, 440}, Case{2, 1000}, Case{3, 660}}) {
        const std::vector<float> samples = AudioReader::decodeTrack(movie, c.track);
        EXPECT_NEAR(static_cast<double>(samples.size()), 96000.0, 48.0) << "track " << c.track;
        // Leave out the encoder's fade-in at the very start.
        const auto body = std::span<const float>(samples).subspan(4800, 86400);
        const auto tone = test::measureTone(body, 48000);
        EXPECT_NEAR(tone.frequency, c.frequency, 0.5) << "track " << c.track;
        EXPECT_NEAR(tone.rms, toneRms, toneRms * 0.03) << "track " << c.track;
    }
}

TEST_F(AudioReaderTest, GivesStereoAndOtherRatesWhenAsked) {
    AudioReader::Options options;
    options.trackIndex = 1; // mono 48 kHz
    options.channels = 2;
    options.sampleRate = 16000;
    AudioReader reader(movie, options);
    EXPECT_EQ(reader.sampleRate(), 16000);
    const std::vector<float> samples = reader.readAll();
    ASSERT_NEAR(static_cast<double>(samples.size()), 2 * 32000.0, 2 * 16.0);
    std::vector<float> left, right;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        left.push_back(samples[i]);
        right.push_back(samples[i + 1]);
    }
    EXPECT_EQ(left, right);
    const auto tone = test::measureTone(std::span<const float>(left).subspan(1600, 28800), 16000);
    EXPECT_NEAR(tone.frequency, 440, 0.5);
    EXPECT_NEAR(tone.rms, toneRms, toneRms * 0.03);
}

TEST_F(AudioReaderTest, ChunksAreStampedWithTheirPlaceOnTheTimeLine) {
    AudioReader reader(movie);
    std::int64_t expected = 0;
    while (auto chunk = reader.next()) {
        ASSERT_FALSE(chunk->samples.empty());
        EXPECT_EQ(chunk->presentationTime, MediaTime(expected, {1, 48000}));
        expected += static_cast<std::int64_t>(chunk->samples.size());
    }
    EXPECT_GT(expected, 95000);
}

// From a start time, the samples are those of a whole decode from that sample on. Not bit for bit:
// the AAC decoder's noise substitution draws from a generator whose state a seek changes (about
// 1e-5 here, a little more in the encoder's quiet last frame).
TEST_F(AudioReaderTest, StartsAtTheSampleOfTheStartTime) {
    const std::vector<float> whole = AudioReader::decodeTrack(movie, 1);
    for (const MediaTime start : {MediaTime(1, {1, 1}), MediaTime(1234567, {1, 1000000})}) {
        AudioReader::Options options;
        options.trackIndex = 1;
        options.start = start;
        AudioReader reader(movie, options);
        auto first = reader.next();
        ASSERT_TRUE(first.has_value());
        const std::int64_t offset = start.rescaled({1, 48000}).value;
        EXPECT_EQ(first->presentationTime, MediaTime(offset, {1, 48000}));
        std::vector<float> rest = first->samples;
        const auto more = reader.readAll();
        rest.insert(rest.end(), more.begin(), more.end());
        ASSERT_EQ(rest.size(), whole.size() - offset);
        double worst = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < rest.size(); ++i)
            if (std::fabs(rest[i] - whole[offset + i]) > worst) {
                worst = std::fabs(rest[i] - whole[offset + i]);
                at = i;
            }
        EXPECT_LT(worst, 2e-3) << start.seconds() << " at " << at;
    }
}

// A track that starts late keeps its place: the stretch before its first sample is silent.
TEST_F(AudioReaderTest, FillsAStretchWithoutSamplesWithSilence) {
    const auto late = dir->path() / "late.mp4";
    test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2", "-f", "lavfi", "-i",
                     "sine=frequency=440:duration=1", "-filter_complex", "[1:a]adelay=500:all=1[a]", "-map",
                     "0:v", "-map", "[a]", "-c:v", "libx264", "-c:a", "aac", late.string()});
    const std::vector<float> samples = AudioReader::decodeTrack(late, 1);
    ASSERT_GT(samples.size(), 48000u * 3 / 2 - 100);
    float before = 0;
    for (std::size_t i = 0; i < 23000; ++i)
        before = std::max(before, std::fabs(samples[i]));
    EXPECT_LT(before, 1e-3);
    const auto tone = test::measureTone(std::span<const float>(samples).subspan(26000, 40000), 48000);
    EXPECT_NEAR(tone.rms, toneRms, toneRms * 0.03);
}

// NaN and infinities in a stored track (float and double PCM, read at its own rate and resampled
// from stereo) come back as silence, every other sample as it was.
TEST_F(AudioReaderTest, NonFiniteSamplesBecomeSilence) {
    struct Case {
        const char* name;
        const char* rawFormat;
        const char* codec;
        int rate;
        int channels;
    };
    const Case cases[] = {
        {"float", "f32le", "pcm_f32le", 48000, 1},
        {"double", "f64le", "pcm_f64le", 48000, 1},
        {"float stereo at 44.1 kHz", "f32le", "pcm_f32le", 44100, 2},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One second of a tone with a run of NaN, a +∞ and a -∞ in its first channel.
        const auto value = [&](int frame, int channel) {
            if (channel == 0 && frame >= 12000 && frame < 12100) return nan;
            if (channel == 0 && frame == 24000) return inf;
            if (channel == 0 && frame == 36000) return -inf;
            return 0.25 * std::sin(2 * M_PI * 440 * frame / c.rate);
        };
        const auto raw = dir->path() / (std::string(c.name) + ".raw");
        {
            std::ofstream out(raw, std::ios::binary);
            for (int frame = 0; frame < c.rate; ++frame)
                for (int channel = 0; channel < c.channels; ++channel) {
                    const double v = value(frame, channel);
                    const float f = static_cast<float>(v);
                    if (std::string(c.rawFormat) == "f64le")
                        out.write(reinterpret_cast<const char*>(&v), sizeof v);
                    else
                        out.write(reinterpret_cast<const char*>(&f), sizeof f);
                }
        }
        const auto take = dir->path() / (std::string(c.name) + ".mov");
        test::runFfmpeg({"-f", c.rawFormat, "-ar", std::to_string(c.rate), "-ac", std::to_string(c.channels),
                         "-i", raw.string(), "-c:a", c.codec, take.string()});

        std::vector<float> samples;
        try {
            samples = AudioReader::decodeTrack(take, 0);
        } catch (const MediaError& error) {
            ADD_FAILURE() << error.what();
            continue;
        }
        EXPECT_NEAR(static_cast<double>(samples.size()), 48000, 2);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); }));
        if (c.rate == 48000) {
            std::optional<std::size_t> firstWrong;
            for (std::size_t i = 0; i < samples.size() && !firstWrong; ++i) {
                const double stored = value(static_cast<int>(i), 0);
                if (!(std::fabs(samples[i] - (std::isfinite(stored) ? stored : 0.0)) <= 1e-6)) firstWrong = i;
            }
            EXPECT_FALSE(firstWrong) << "sample " << *firstWrong << " is " << samples[*firstWrong];
        } else {
            // Resampled and mixed down: the tone at its level, with no burst where the bad samples were.
            const auto tone = test::measureTone(samples, 48000);
            EXPECT_NEAR(tone.frequency, 440, 0.5);
            EXPECT_NEAR(tone.rms, 0.25 / std::sqrt(2.0), 0.01);
            EXPECT_LT(tone.peak, 0.26);
        }
    }
}

TEST_F(AudioReaderTest, StopsWhenCancelled) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(AudioReader::decodeTrack(movie, 1, stop.get_token()), OperationCancelled);
}
