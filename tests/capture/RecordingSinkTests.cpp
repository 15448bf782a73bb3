/*
 * Feeds frames and tones with chosen clock times to the recording sink, then reads the finished
 * movie back to see where they landed. Movie time counts from the first frame, so the tests give
 * times as offsets from one base value. The main test submits audio before, during and after the
 * video, finishes the sink, and decodes both sound tracks to check which stretches are loud.
 * Smaller tests cover the rounding of clock times, a take without frames and a path that can't be
 * written.
 */
#include "TestProcesses.hpp"
#include "capture/CaptureError.hpp"
#include "capture/MonotonicClock.hpp"
#include "capture/RecordingSink.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "media/VideoFrameReader.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace ostraline {
namespace {

constexpr std::int64_t second = 1'000'000'000;
constexpr std::int64_t base = 1000 * second; // an arbitrary CLOCK_MONOTONIC time as movie zero

// Interleaved stereo with the same value in both channels, hence two floats per sampling instant.
// At amplitude 0.5 its RMS is about 0.35.
std::vector<float> tone(double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * 48000) * 2);
    for (std::size_t i = 0; i < samples.size() / 2; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * i / 48000.0));
    return samples;
}

// Takes one value per sampling instant, as in the decoded tracks, not the stereo pairs that tone()
// makes. The end is clamped to the track, and a stretch wholly past it counts as silent.
double rms(const std::vector<float>& samples, double from, double to) {
    const auto a = static_cast<std::size_t>(from * 48000),
               b = std::min(samples.size(), static_cast<std::size_t>(to * 48000));
    double energy = 0;
    for (std::size_t i = a; i < b; ++i)
        energy += samples[i] * samples[i];
    return a < b ? std::sqrt(energy / static_cast<double>(b - a)) : 0;
}

RecordingSink::Settings settingsFor(const std::filesystem::path& path) {
    RecordingSink::Settings settings;
    settings.path = path;
    settings.width = 320;
    settings.height = 180;
    settings.framesPerSecond = 30;
    settings.systemAudio = true;
    settings.microphone = true;
    return settings;
}

// Audio from before the first frame has negative offsets: it rounds the same way as audio after
// it. 10416 ns is just under half a sample at 48 kHz, 16666666 ns just under half a frame at 30 fps.
TEST(RecordingSink, ClockTimesRoundToTheNearestSampleOrFrame) {
    // Two days make an index of 8,294,400,000, too large for 32 bits, and nanoseconds times rate
    // comes to about 8.3e18, just under the 64-bit limit of 9.2e18.
    constexpr std::int64_t twoDays = 2 * 86'400;
    const struct {
        std::int64_t nanoseconds;
        std::int64_t rate;
        std::int64_t index;
    } cases[] = {
        {0, 48000, 0},
        {10'416, 48000, 0},
        {10'417, 48000, 1},
        {-10'416, 48000, 0},
        {-10'417, 48000, -1},
        {second, 48000, 48000},
        {-second / 5, 48000, -9600},
        {16'666'666, 30, 0},
        {16'666'667, 30, 1},
        {twoDays * second, 48000, twoDays * 48000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nanosecondsToIndex(c.nanoseconds, c.rate), c.index) << c.nanoseconds << " ns at " << c.rate;
}

TEST(RecordingSink, PlacesAudioAgainstTheFirstFrameAndEndsEveryTrackWithTheVideo) {
    test::TempDir directory;
    const std::filesystem::path path = directory.path() / "take.mov";
    std::vector<std::uint8_t> pixels(320 * 180 * 4, 128);
    // Declared before the sink, like the pixels, so both outlive it. Each flag is set before its
    // frame is submitted, and the sink clears it when it is done with the pixels.
    std::atomic<bool> busy[30];
    RecordingSink sink(settingsFor(path));
    EXPECT_TRUE(sink.hasAudioTrack(AudioSource::systemAudio));
    EXPECT_TRUE(sink.hasAudioTrack(AudioSource::microphone));

    // System audio from before the first frame (its first 0.2 s are not written), then a gap.
    sink.submitAudio(AudioSource::systemAudio, tone(0.5), base - second / 5);
    for (int i = 0; i < 30; ++i) {
        busy[i] = true;
        sink.submitFrame(pixels.data(), 320 * 4, base + i * second / 30, &busy[i]);
    }
    // Sounds from 0.6 to 0.9 s; the earlier tone ended at 0.3 s, so the track needs silence in
    // between.
    sink.submitAudio(AudioSource::systemAudio, tone(0.3), base + 6 * second / 10);
    // Beyond the last frame's end: cut once the video has ended.
    sink.endVideo();
    // Runs from 0.8 to 1.3 s, but the video ends at 1.0 s, so the last 0.3 s must be missing from
    // the movie.
    sink.submitAudio(AudioSource::microphone, tone(0.5), base + 8 * second / 10);
    const RecordingSink::Result result = sink.finish();
    sink.submitAudio(AudioSource::systemAudio, tone(0.1), base + second); // after finishing: ignored

    for (const auto& flag : busy)
        EXPECT_FALSE(flag.load());
    EXPECT_EQ(result.framesWritten, 30);
    // Measured from the first frame's start to the last one's, 29 steps of 1/30 s, so the last
    // frame's own length isn't in it.
    EXPECT_NEAR(result.duration, 29.0 / 30, 1e-6);

    const MediaAsset asset = MediaAsset::open(path);
    ASSERT_EQ(asset.tracks().size(), 3u);
    VideoFrameReader frames(path);
    std::vector<double> times;
    while (auto frame = frames.next())
        times.push_back(frame->presentationTime().seconds());
    ASSERT_EQ(times.size(), 30u);
    EXPECT_DOUBLE_EQ(times.front(), 0.0);

    // The sound tracks follow the video track, system audio first and the microphone second.
    const std::vector<float> system = AudioReader::decodeTrack(path, asset.tracks()[1].index);
    const std::vector<float> microphone = AudioReader::decodeTrack(path, asset.tracks()[2].index);
    // Both tracks must last as long as the video, 1 s, give or take 1024 samples (about 21 ms).
    for (const auto* track : {&system, &microphone})
        EXPECT_NEAR(static_cast<double>(track->size()) / 48000, 1.0, 1024.0 / 48000);
    struct Stretch {
        double from, to;
        bool systemSounds, microphoneSounds;
    };
    // Each stretch stays 20 ms clear of the changes at 0.3, 0.6, 0.8 and 0.9 s, so a slightly
    // blurred edge can't tip the result. The limit of 0.2 lies between silence and the tone's
    // 0.35.
    const Stretch stretches[] = {
        {0.02, 0.28, true, false}, {0.32, 0.58, false, false}, {0.62, 0.78, true, false},
        {0.82, 0.88, true, true},  {0.92, 0.98, false, true},
    };
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(s.from);
        EXPECT_EQ(rms(system, s.from, s.to) > 0.2, s.systemSounds);
        EXPECT_EQ(rms(microphone, s.from, s.to) > 0.2, s.microphoneSounds);
    }
}

TEST(RecordingSink, WithoutFramesTheDurationIsZero) {
    test::TempDir directory;
    RecordingSink sink(settingsFor(directory.path() / "take.mov"));
    // Audio alone sets no movie zero, as that comes with the first frame.
    sink.submitAudio(AudioSource::systemAudio, tone(0.2), base);
    EXPECT_EQ(sink.finish().duration, 0.0);
}

TEST(RecordingSink, UnwritableLocationIsAWriterFailure) {
    test::TempDir directory;
    try {
        // The folder is never created, so the constructor itself has to throw.
        RecordingSink sink(settingsFor(directory.path() / "missing" / "take.mov"));
        FAIL() << "made a movie in a missing folder";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::writerFailed);
        EXPECT_FALSE(error.detail().empty());
    }
}

} // namespace
} // namespace ostraline
