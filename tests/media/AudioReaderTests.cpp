#include "MediaTestSupport.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"

#include <cmath>
#include <gtest/gtest.h>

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

TEST_F(AudioReaderTest, StopsWhenCancelled) {
    std::stop_source stop;
    stop.request_stop();
    try {
        AudioReader::decodeTrack(movie, 1, stop.get_token());
        FAIL() << "no cancellation";
    } catch (const MediaError& e) {
        EXPECT_TRUE(e.isCancelled());
    }
}
