/*
 * Writes sines to .m4a files with AudioFileWriter, then reads them back through MediaAsset and
 * AudioReader to compare length, format and sound. Both ways of writing are used: write() in one
 * call, and append() in pieces closed by finish(), which must come before the file is read. The
 * failure cases are a stop requested beforehand and a missing directory.
 */
#include "MediaTestSupport.hpp"
#include "media/AudioFileWriter.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "model/OperationCancelled.hpp"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

using namespace ostraline;

namespace {

// level is the peak, so the RMS is level / √2: 0.354 for 0.5.
std::vector<float> sine(double frequency, double level, std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] =
            static_cast<float>(level * std::sin(2 * M_PI * frequency * static_cast<double>(i) / 48000.0));
    return samples;
}

class AudioFileWriterTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

} // namespace

// The temporary audio format: one AAC track, 48 kHz, mono; exactly the samples
// given come back, for lengths on and off the encoder's frame size.
TEST_F(AudioFileWriterTest, WritesAnM4aThatGivesBackItsSamples) {
    // 40000 and 96000 samples end partway through a frame of 1024 (39.06 and 93.75 frames), 1024
    // fills exactly one, and 1 is the shortest input that is not empty.
    for (const std::size_t count : {40000u, 1024u, 1u, 96000u}) {
        const auto path = dir / ("voice" + std::to_string(count) + ".m4a");
        const std::vector<float> written = sine(1000, 0.5, count);
        AudioFileWriter::write(path, written);

        const MediaAsset asset = MediaAsset::open(path);
        EXPECT_NE(asset.formatName().find("m4a"), std::string::npos);
        EXPECT_TRUE(asset.videoTracks().empty());
        ASSERT_EQ(asset.tracks().size(), 1u);
        const MediaTrack& track = asset.tracks()[0];
        EXPECT_EQ(track.codecName, "aac");
        EXPECT_EQ(track.codecTag, "mp4a");
        EXPECT_EQ(track.sampleRate, 48000);
        EXPECT_EQ(track.channels, 1);
        EXPECT_EQ(track.timeRange.start.value, 0);
        EXPECT_EQ(track.timeRange.duration, MediaTime(static_cast<std::int64_t>(count), {1, 48000}));

        const std::vector<float> read = AudioReader::decodeTrack(path, 0);
        ASSERT_EQ(read.size(), count);
        if (count >= 40000) {
            // Skips the first 50 ms. At 48 samples a period, the 30000 measured are 625 whole
            // cycles.
            const auto tone = test::measureTone(std::span<const float>(read).subspan(2400, 30000), 48000);
            EXPECT_NEAR(tone.frequency, 1000, 0.5);
            EXPECT_NEAR(tone.rms, 0.5 / std::sqrt(2.0), 0.5 / std::sqrt(2.0) * 0.02);
            // Sample for sample, not shifted: the coding error is small against the signal.
            double error = 0, signal = 0;
            for (std::size_t i = 2400; i < count - 2400; ++i) {
                error += (read[i] - written[i]) * (read[i] - written[i]);
                signal += written[i] * written[i];
            }
            // A shift of a single sample would alone give (2 sin(π / 48))² = 0.017, well over this
            // limit.
            EXPECT_LT(error / signal, 1e-3);
        }
    }
}

TEST_F(AudioFileWriterTest, ReplacesAnExistingFile) {
    const auto path = dir / "mix.m4a";
    std::ofstream(path) << std::string(1 << 20, 'x');
    AudioFileWriter writer(path);
    writer.append(sine(440, 0.25, 20000));
    writer.append(sine(440, 0.25, 28000));
    writer.finish();
    EXPECT_EQ(AudioReader::decodeTrack(path, 0).size(), 48000u);
    // One second of audio must stay under 512 KiB: had the old 1 MiB only been overwritten from
    // the front, its tail would keep the size up.
    EXPECT_LT(std::filesystem::file_size(path), 1u << 19);
}

// The muxer leaves out a track without samples: the file opens and has no audio.
TEST_F(AudioFileWriterTest, WritesAFileWithoutSamples) {
    const auto path = dir / "empty.m4a";
    AudioFileWriter::write(path, {});
    EXPECT_TRUE(MediaAsset::open(path).audioTracks().empty());
}

TEST_F(AudioFileWriterTest, StopsWhenCancelled) {
    const auto path = dir / "cancelled.m4a";
    std::stop_source stop;
    // Requested before the write starts, so the result does not depend on timing.
    stop.request_stop();
    EXPECT_THROW(AudioFileWriter::write(path, sine(440, 0.25, 48000), stop.get_token()), OperationCancelled);
}

TEST_F(AudioFileWriterTest, FailsClearlyWhereItCannotWrite) {
    // The directory "missing" is not created, so the file cannot be opened, and the system's
    // reason must reach the message.
    const auto path = dir / "missing" / "voice.m4a";
    try {
        AudioFileWriter::write(path, sine(440, 0.25, 100));
        FAIL() << "no error";
    } catch (const MediaError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
}
