#include "MediaTestSupport.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "media/MovieWriter.hpp"
#include "media/PacketReader.hpp"
#include "media/VideoFrameReader.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace ostraline;

namespace {

constexpr int width = 320;
constexpr int height = 180;
constexpr int frames = 24;
constexpr TimeBase timeBase{1, 600};
constexpr std::int64_t frameTicks = 20; // 30 frames per second

std::vector<float> tone(double frequency, double level, int count, int channels = 1, int offset = 0) {
    std::vector<float> samples(static_cast<std::size_t>(count) * channels);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(i) * channels + c] =
                static_cast<float>(level * std::sin(2 * M_PI * frequency * (i + offset) / 48000.0));
    return samples;
}

[[maybe_unused]] std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const MediaError& e) {
        return e.what();
    }
    return "(no error)";
}

struct Format {
    VideoCodec codec;
    ContainerFormat container;
    bool fragmented;
    const char* codecName;
    const char* tag;
    // Mean difference per colour value (of 255) allowed between a written and a decoded frame:
    // the lossy 4:2:0 encoders at their default quality, and ProRes 4444 at 10 bits.
    double tolerance;
    const char* name;
};

std::string formatName(const ::testing::TestParamInfo<Format>& info) {
    return info.param.name;
}
void PrintTo(const Format& format, std::ostream* out) {
    *out << format.name;
}

class MovieWriterFormats : public ::testing::TestWithParam<Format> {
protected:
    test::TempDir dir;
};

} // namespace

// Every encoder in every container it goes in: the file reads back with the right codec, tag,
// size, frame count and frame times, each frame shows the picture written for it, and the AAC
// track beside it holds the tone that was written.
TEST_P(MovieWriterFormats, WritesAMovieThatReadsBack) {
    const Format& format = GetParam();
    const bool alpha = format.codec == VideoCodec::prores4444;
    const auto path =
        dir / (std::string("out") + (format.container == ContainerFormat::quickTime ? ".mov" : ".mp4"));
    {
        MovieWriter writer(path, format.container, {format.fragmented});
        const auto video = writer.addVideoTrack({format.codec, width, height, timeBase, {30, 1}, 0, "", 0});
        const auto audio = writer.addAudioTrack({48000, 2, 160000});
        writer.start();
        const std::vector<float> samples = tone(440, 0.25, 48000 * frames / 30, 2);
        writer.appendAudio(audio, samples);
        for (int i = 0; i < frames; ++i) {
            VideoFrame frame = test::makePattern(width, height, i, alpha);
            writer.appendVideo(video, frame.view(), {i * frameTicks, timeBase});
        }
        writer.finish();
        EXPECT_TRUE(writer.isFinished());
    }

    const MediaAsset asset = MediaAsset::open(path);
    ASSERT_EQ(asset.videoTracks().size(), 1u);
    const MediaTrack video = asset.videoTracks()[0];
    EXPECT_EQ(video.codecName, format.codecName);
    EXPECT_EQ(video.codecTag, format.tag);
    EXPECT_EQ(video.width, width);
    EXPECT_EQ(video.height, height);
    // A fragmented movie's header cannot know the count; the frames are counted by reading below.
    if (!format.fragmented) {
        EXPECT_EQ(video.frameCount, frames);
    }
    EXPECT_EQ(video.frameRate, (TimeBase{30, 1}));
    EXPECT_EQ(video.hasAlpha, alpha);
    EXPECT_EQ(video.timeRange.duration, MediaTime(frames, {1, 30}));
    ASSERT_EQ(asset.audioTracks().size(), 1u);
    EXPECT_EQ(asset.audioTracks()[0].codecName, "aac");
    EXPECT_EQ(asset.audioTracks()[0].channels, 2);
    EXPECT_EQ(asset.audioTracks()[0].timeRange.start.value, 0);
    if (!format.fragmented) {
        EXPECT_EQ(asset.audioTracks()[0].timeRange.duration, MediaTime(frames, {1, 30}));
    }

    VideoFrameReader reader(path);
    int n = 0;
    while (auto frame = reader.next()) {
        ASSERT_LT(n, frames);
        EXPECT_EQ(frame->presentationTime(), MediaTime(n * frameTicks, timeBase)) << n;
        EXPECT_EQ(test::readPatternNumber(frame->view()), n);
        const VideoFrame written = test::makePattern(width, height, n, alpha);
        const auto difference = test::compare(frame->view(), written.view());
        EXPECT_LT(difference.colour, format.tolerance) << "frame " << n;
        // Alpha goes through 10 bits and back: off by at most one step of 255.
        EXPECT_LE(difference.maxAlpha, alpha ? 1 : 0) << "frame " << n;
        ++n;
    }
    EXPECT_EQ(n, frames);

    const std::vector<float> decoded = AudioReader::decodeTrack(path, asset.audioTracks()[0].index);
    if (format.fragmented) {
        // Fragments do not mark the padding of the encoder's last frame.
        EXPECT_GE(decoded.size(), 48000u * frames / 30);
        EXPECT_LT(decoded.size(), 48000u * frames / 30 + 1024);
    } else {
        EXPECT_EQ(decoded.size(), 48000u * frames / 30);
    }
    const auto measured = test::measureTone(std::span<const float>(decoded).subspan(2400, 28800), 48000);
    EXPECT_NEAR(measured.frequency, 440, 0.5);
    EXPECT_NEAR(measured.rms, 0.25 / std::sqrt(2.0), 0.25 / std::sqrt(2.0) * 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    EncodersAndContainers, MovieWriterFormats,
    ::testing::Values(
        Format{VideoCodec::h264, ContainerFormat::quickTime, false, "h264", "avc1", 3.0, "H264InQuickTime"},
        Format{VideoCodec::h264, ContainerFormat::mpeg4, false, "h264", "avc1", 3.0, "H264InMpeg4"},
        Format{VideoCodec::hevc, ContainerFormat::quickTime, false, "hevc", "hvc1", 3.0, "HevcInQuickTime"},
        Format{VideoCodec::hevc, ContainerFormat::mpeg4, false, "hevc", "hvc1", 3.0, "HevcInMpeg4"},
        Format{VideoCodec::prores4444, ContainerFormat::quickTime, false, "prores", "ap4h", 1.0,
               "ProResInQuickTime"},
        Format{VideoCodec::hevc, ContainerFormat::quickTime, true, "hevc", "hvc1", 3.0,
               "FragmentedHevcInQuickTime"},
        Format{VideoCodec::h264, ContainerFormat::mpeg4, true, "h264", "avc1", 3.0, "FragmentedH264InMpeg4"},
        Format{VideoCodec::prores4444, ContainerFormat::quickTime, true, "prores", "ap4h", 1.0,
               "FragmentedProResInQuickTime"}),
    formatName);

namespace {

class MovieWriterTest : public ::testing::Test {
protected:
    test::TempDir dir;
    VideoSettings h264() const { return {VideoCodec::h264, width, height, timeBase, {30, 1}, 0, "", 0}; }
};

} // namespace

TEST_F(MovieWriterTest, RefusesWhatItCannotWrite) {
    struct Case {
        std::string expected;
        std::function<void(MovieWriter&)> act;
        ContainerFormat container = ContainerFormat::quickTime;
    };
    const VideoFrame frame = test::makePattern(width, height, 0);
    const VideoFrame small = test::makePattern(160, 90, 0);
    const Case cases[] = {
        {"libx264 needs an even width and height, not 321x180",
         [](MovieWriter& w) { w.addVideoTrack({.codec = VideoCodec::h264, .width = 321, .height = 180}); }},
        {"libx265 needs an even width and height, not 320x181",
         [](MovieWriter& w) { w.addVideoTrack({.codec = VideoCodec::hevc, .width = 320, .height = 181}); }},
        {"invalid video size 0x180",
         [](MovieWriter& w) { w.addVideoTrack({.codec = VideoCodec::h264, .width = 0, .height = 180}); }},
        {"an M4A file cannot hold video",
         [](MovieWriter& w) { w.addVideoTrack({.codec = VideoCodec::h264, .width = 320, .height = 180}); },
         ContainerFormat::m4a},
        {"file cannot hold prores video",
         [](MovieWriter& w) {
             w.addVideoTrack({.codec = VideoCodec::prores4444, .width = 320, .height = 180});
         },
         ContainerFormat::mpeg4},
        {"invalid keyframe interval -1",
         [](MovieWriter& w) {
             w.addVideoTrack(
                 {.codec = VideoCodec::h264, .width = 320, .height = 180, .keyframeInterval = -1});
         }},
        {"invalid channel count 3",
         [](MovieWriter& w) {
             w.addAudioTrack({48000, 3, 160000});
         }},
        {"a movie needs at least one track", [](MovieWriter& w) { w.start(); }},
        {"has not started",
         [&](MovieWriter& w) {
             const auto t = w.addVideoTrack(h264());
             w.appendVideo(t, frame.view(), {0, timeBase});
         }},
        {"tracks must be added before writing starts",
         [&](MovieWriter& w) {
             w.addVideoTrack(h264());
             w.start();
             w.addAudioTrack({});
         }},
        {"a 160x90 frame cannot go into a 320x180 track",
         [&](MovieWriter& w) {
             const auto t = w.addVideoTrack(h264());
             w.start();
             w.appendVideo(t, small.view(), {0, timeBase});
         }},
        {"frame times must increase",
         [&](MovieWriter& w) {
             const auto t = w.addVideoTrack(h264());
             w.start();
             w.appendVideo(t, frame.view(), {20, timeBase});
             w.appendVideo(t, frame.view(), {1, {1, 30}}); // the same time in another unit
         }},
        {"is not an AAC track",
         [&](MovieWriter& w) {
             const auto t = w.addVideoTrack(h264());
             w.start();
             w.appendAudio(t, std::vector<float>(1024));
         }},
        {"has finished",
         [&](MovieWriter& w) {
             const auto t = w.addVideoTrack(h264());
             w.start();
             w.appendVideo(t, frame.view(), {0, timeBase});
             w.finishTrack(t);
             w.appendVideo(t, frame.view(), {20, timeBase});
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        MovieWriter writer(dir / ("refused" + std::to_string(n++) + ".mov"), c.container);
        const std::string message = errorOf([&] { c.act(writer); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

TEST_F(MovieWriterTest, CannotCreateAFileInAMissingFolder) {
    const auto path = dir / "no-such-folder" / "out.mov";
    MovieWriter writer(path, ContainerFormat::quickTime);
    writer.addVideoTrack(h264());
    const std::string message = errorOf([&] { writer.start(); });
    EXPECT_NE(message.find("cannot create " + path.string() + ": No such file or directory"),
              std::string::npos)
        << message;
}

// HEVC with alpha cannot be written with the x265 of Debian 12, whose encoder offers no pixel
// format with alpha; the exporter relies on this answer to refuse such an export.
TEST_F(MovieWriterTest, HevcEncoderHasNoAlphaFormat) {
    EXPECT_TRUE(MovieWriter::isEncoderAvailable(VideoCodec::hevc));
    EXPECT_FALSE(MovieWriter::hevcEncoderAcceptsAlpha());
}

// Audio appended with a time keeps that place against the video: silence before it, the tone after.
TEST_F(MovieWriterTest, PlacesAudioAtItsTime) {
    const auto path = dir / "placed.mov";
    {
        MovieWriter writer(path, ContainerFormat::quickTime);
        const auto video = writer.addVideoTrack(h264());
        const auto audio = writer.addAudioTrack({48000, 1, 160000});
        writer.start();
        for (int i = 0; i < 30; ++i)
            writer.appendVideo(video, test::makePattern(width, height, i).view(), {i * frameTicks, timeBase});
        // Samples before the movie's start are dropped; the second chunk overlaps the first by 100.
        writer.appendAudio(audio, tone(500, 0.5, 24000), MediaTime(-12000, {1, 48000}));
        writer.appendAudio(audio, tone(500, 0.5, 12000), MediaTime(24000, {1, 48000}));
        writer.appendAudio(audio, tone(500, 0.5, 12000, 1, 12000 - 100), MediaTime(36000 - 100, {1, 48000}));
        writer.finish();
    }
    const std::vector<float> samples = AudioReader::decodeTrack(path, 1);
    ASSERT_EQ(samples.size(), 36000u + 12000 - 100);
    // The half of the first chunk that lies after 0 fills the first quarter second.
    const auto kept = test::measureTone(std::span<const float>(samples).subspan(1000, 10000), 48000);
    EXPECT_NEAR(kept.rms, 0.5 / std::sqrt(2.0), 0.5 / std::sqrt(2.0) * 0.03);
    float gap = 0;
    for (std::size_t i = 13000; i < 23000; ++i)
        gap = std::max(gap, std::fabs(samples[i]));
    EXPECT_LT(gap, 1e-3);
    const auto placed = test::measureTone(std::span<const float>(samples).subspan(25000, 22000), 48000);
    EXPECT_NEAR(placed.frequency, 500, 0.5);
    EXPECT_NEAR(placed.rms, 0.5 / std::sqrt(2.0), 0.5 / std::sqrt(2.0) * 0.03);
}

// Packets copied from a recording keep their bytes and times: the copy decodes to exactly the same
// samples as the original.
TEST_F(MovieWriterTest, CopiesAudioPacketsUnchanged) {
    const auto source = dir / "source.mov";
    test::makeMovie(source, {{440, 2, 48000}}, 1.0);
    const auto copy = dir / "copy.mp4";
    {
        PacketReader packets(source);
        ASSERT_TRUE(MovieWriter::canPassThrough(ContainerFormat::mpeg4, packets.format()));
        EXPECT_EQ(packets.format().codecName(), "aac");
        MovieWriter writer(copy, ContainerFormat::mpeg4);
        const auto video = writer.addVideoTrack(h264());
        const auto audio = writer.addPassthroughTrack(packets.format());
        writer.start();
        for (int i = 0; i < 30; ++i)
            writer.appendVideo(video, test::makePattern(width, height, i).view(), {i * frameTicks, timeBase});
        writer.finishTrack(video);
        while (auto packet = packets.next())
            writer.appendPacket(audio, *packet);
        writer.finish();
    }
    const MediaAsset original = MediaAsset::open(source);
    const MediaAsset copied = MediaAsset::open(copy);
    ASSERT_EQ(copied.audioTracks().size(), 1u);
    EXPECT_EQ(copied.audioTracks()[0].codecName, "aac");
    EXPECT_EQ(copied.audioTracks()[0].channels, 2);
    EXPECT_EQ(copied.audioTracks()[0].frameCount, original.audioTracks()[0].frameCount);
    EXPECT_EQ(copied.audioTracks()[0].timeRange.duration, original.audioTracks()[0].timeRange.duration);

    PacketReader a(source), b(copy);
    while (auto pa = a.next()) {
        auto pb = b.next();
        ASSERT_TRUE(pb.has_value());
        EXPECT_EQ(pa->presentationTime(), pb->presentationTime());
        EXPECT_EQ(pa->size(), pb->size());
    }
    EXPECT_FALSE(b.next().has_value());
    EXPECT_EQ(AudioReader::decodeTrack(source, 1), AudioReader::decodeTrack(copy, 1));
}

// The capture's pattern: video at irregular times on a microsecond clock and two audio tracks,
// appended from three threads at once. Every frame keeps its exact time.
TEST_F(MovieWriterTest, TakesTracksFromSeveralThreadsAtOnce) {
    const auto path = dir / "threads.mov";
    constexpr int seconds = 2;
    constexpr TimeBase micro{1, 1000000};
    auto frameTime = [](int i) { return MediaTime(i * 16667 + (i % 3) * 2000, micro); };
    {
        MovieWriter writer(path, ContainerFormat::quickTime, {true});
        const auto video = writer.addVideoTrack({.codec = VideoCodec::hevc,
                                                 .width = width,
                                                 .height = height,
                                                 .timeBase = micro,
                                                 .frameRate = {60, 1},
                                                 .speedPreset = "ultrafast"});
        const auto system = writer.addAudioTrack({48000, 2, 160000});
        const auto microphone = writer.addAudioTrack({48000, 2, 160000});
        writer.start();
        auto audio = [&](MovieWriter::TrackId track, double frequency) {
            for (int block = 0; block < seconds * 100; ++block)
                writer.appendAudio(track, tone(frequency, 0.25, 480, 2, block * 480),
                                   MediaTime(block * 480, {1, 48000}));
        };
        std::thread a(audio, system, 300.0), b(audio, microphone, 700.0);
        for (int i = 0; i < seconds * 60; ++i)
            writer.appendVideo(video, test::makePattern(width, height, i).view(), frameTime(i));
        a.join();
        b.join();
        writer.finish();
    }
    VideoFrameReader reader(path);
    int n = 0;
    while (auto frame = reader.next()) {
        EXPECT_EQ(test::readPatternNumber(frame->view()), n);
        EXPECT_EQ(frame->presentationTime(), frameTime(n));
        ++n;
    }
    EXPECT_EQ(n, seconds * 60);
    struct Expect {
        int track;
        double frequency;
    };
    for (const Expect e : {Expect{1, 300}, Expect{2, 700}}) {
        const auto samples = AudioReader::decodeTrack(path, e.track);
        EXPECT_GE(samples.size(), 48000u * seconds);
        const auto measured = test::measureTone(std::span<const float>(samples).subspan(4800, 86400), 48000);
        EXPECT_NEAR(measured.frequency, e.frequency, 0.5);
        EXPECT_NEAR(measured.rms, 0.25 / std::sqrt(2.0), 0.25 / std::sqrt(2.0) * 0.03);
    }
}

namespace {

// A started writer as the recorder makes one: fragmented, HEVC at 30 fps and stereo AAC.
struct Take {
    MovieWriter writer;
    MovieWriter::TrackId video;
    MovieWriter::TrackId audio;
};

Take startTake(const std::filesystem::path& path) {
    MovieWriter writer(path, ContainerFormat::quickTime, {true});
    const auto video = writer.addVideoTrack({.codec = VideoCodec::hevc,
                                             .width = width,
                                             .height = height,
                                             .timeBase = {1, 30},
                                             .frameRate = {30, 1},
                                             .threadCount = 2,
                                             .speedPreset = "ultrafast"});
    const auto audio = writer.addAudioTrack({48000, 2, 160000});
    writer.start();
    return {std::move(writer), video, audio};
}

} // namespace

// A fragmented recording whose writer dies in the middle still opens and reads up to its last
// complete fragment, with its real length found from the packets. The file as it lies on disk in
// the middle of writing is what a writer that dies there leaves.
TEST_F(MovieWriterTest, FragmentedMovieSurvivesAWriterThatDies) {
    const auto writing = dir / "writing.mov";
    const auto path = dir / "crashed.mov";
    {
        auto [writer, video, audio] = startTake(writing);
        for (int i = 0; i < 100; ++i) { // 3.3 s
            writer.appendVideo(video, test::makePattern(width, height, i).view(), {i, {1, 30}});
            writer.appendAudio(audio, tone(440, 0.25, 1600, 2, i * 1600), MediaTime(i * 1600, {1, 48000}));
            if (i == 80) std::filesystem::copy_file(writing, path);
        }
        writer.cancel();
    }

    const MediaAsset asset = MediaAsset::open(path);
    ASSERT_EQ(asset.videoTracks().size(), 1u);
    ASSERT_EQ(asset.audioTracks().size(), 1u);
    const double duration = asset.videoTracks()[0].timeRange.duration.seconds();
    EXPECT_GE(duration, 1.9);
    EXPECT_LE(duration, 100 / 30.0);

    // Each frame shows the picture written for its time. A B-frame whose data went into the lost
    // fragment is missing even though a later frame it precedes in decoding order is there.
    VideoFrameReader reader(path);
    int n = 0;
    std::optional<MediaTime> last;
    while (auto frame = reader.next()) {
        const MediaTime t = frame->presentationTime();
        EXPECT_EQ(MediaTime(test::readPatternNumber(frame->view()), {1, 30}), t);
        if (last) {
            EXPECT_GT(t, *last);
        }
        last = t;
        ++n;
    }
    EXPECT_GE(n, static_cast<int>(duration * 30) - 3);
    const auto samples = AudioReader::decodeTrack(path, 1);
    EXPECT_GE(samples.size(), 48000u * 19 / 10);
}

// cancel() from another thread while two threads append: appends under way end, every later one
// and finish() throw, and the file is closed as it was, readable up to its last fragment.
TEST_F(MovieWriterTest, CancelFromAnotherThreadWhileAppendsRun) {
    const auto path = dir / "cancelled.mov";
    constexpr int cancelAfter = 75; // frames: 2.5 s, past the first fragments
    constexpr int limit = 3000;
    auto [writer, video, audio] = startTake(path);

    // The audio keeps pace with the video, as a recorder's tracks do.
    std::atomic<int> framesAppended{0};
    auto refusal = [](const std::function<void(int)>& append) {
        for (int i = 0; i < limit; ++i) {
            try {
                append(i);
            } catch (const MediaError& error) {
                return std::string(error.what());
            }
        }
        return std::string("(never refused)");
    };
    std::string videoRefusal, audioRefusal;
    std::thread videoThread([&] {
        videoRefusal = refusal([&](int i) {
            writer.appendVideo(video, test::makePattern(width, height, i).view(), {i, {1, 30}});
            ++framesAppended;
            framesAppended.notify_all();
        });
        framesAppended = limit;
        framesAppended.notify_all();
    });
    std::thread audioThread([&] {
        audioRefusal = refusal([&](int i) {
            for (int seen = framesAppended; seen < i; seen = framesAppended)
                framesAppended.wait(seen);
            writer.appendAudio(audio, tone(440, 0.25, 1600, 2, i * 1600), MediaTime(i * 1600, {1, 48000}));
        });
    });
    for (int seen = framesAppended; seen < cancelAfter; seen = framesAppended)
        framesAppended.wait(seen);
    writer.cancel();
    videoThread.join();
    audioThread.join();

    EXPECT_NE(videoRefusal.find("has been cancelled"), std::string::npos) << videoRefusal;
    EXPECT_NE(audioRefusal.find("has been cancelled"), std::string::npos) << audioRefusal;
    EXPECT_NE(errorOf([&] { writer.finish(); }).find("has been cancelled"), std::string::npos);
    EXPECT_TRUE(writer.isFinished());

    // Each frame read shows the picture written for its time (a B-frame whose data was not yet
    // written is missing).
    const MediaAsset asset = MediaAsset::open(path);
    ASSERT_EQ(asset.videoTracks().size(), 1u);
    EXPECT_GE(asset.videoTracks()[0].timeRange.duration.seconds(), 1.0);
    VideoFrameReader reader(path);
    int n = 0;
    std::optional<MediaTime> last;
    while (auto frame = reader.next()) {
        const MediaTime t = frame->presentationTime();
        EXPECT_EQ(MediaTime(test::readPatternNumber(frame->view()), {1, 30}), t);
        if (last) {
            EXPECT_GT(t, *last);
        }
        last = t;
        ++n;
    }
    EXPECT_GE(n, 30);
}

namespace {

// A picture that carries its frame number and cuts to a new shot of noise every 7 frames, so that
// an encoder free to do so puts keyframes at the cuts.
VideoFrame shotPattern(int number) {
    VideoFrame frame = test::makePattern(width, height, number);
    std::mt19937 random(static_cast<unsigned>(number / 7));
    for (int y = 28; y < height; ++y) {
        std::uint8_t* row = frame.row(y);
        for (int x = 0; x < width * 4; ++x)
            if (x % 4 != 3) row[x] = static_cast<std::uint8_t>(random());
    }
    return frame;
}

struct KeyframeCase {
    const char* name;
    VideoCodec codec;
    bool fragmented;
    int interval;
    TimeBase frameRate;
    std::vector<int> missing;  // frames (of 30 fps) not given
    std::vector<int> expected; // the keyframes' frames; empty = more than one, wherever
};

} // namespace

// With an interval the keyframes are exactly the first frames of each stretch of that many frame
// durations (none at the cuts in between, which would shift every later one), also where frames
// were left out (without a frame rate: every that many frames given), and each GOP is closed: no
// frame after a keyframe in decoding order is shown before it, so decoding can start at any
// keyframe. Without an interval the encoder's defaults hold, and they do put keyframes at these
// cuts.
TEST_F(MovieWriterTest, KeyframesComeExactlyAtTheInterval) {
    const std::vector<int> gaps = {5, 6, 7, 24};
    const KeyframeCase cases[] = {
        {"h264", VideoCodec::h264, false, 12, {30, 1}, {}, {0, 12, 24, 36, 48}},
        {"fragmented h264", VideoCodec::h264, true, 10, {30, 1}, {}, {0, 10, 20, 30, 40, 50}},
        {"fragmented hevc", VideoCodec::hevc, true, 12, {30, 1}, {}, {0, 12, 24, 36, 48}},
        {"h264 with frames left out", VideoCodec::h264, false, 12, {30, 1}, gaps, {0, 12, 25, 36, 48}},
        {"hevc with frames left out", VideoCodec::hevc, false, 12, {30, 1}, gaps, {0, 12, 25, 36, 48}},
        {"h264 without a frame rate", VideoCodec::h264, false, 12, {0, 1}, {5, 6, 7}, {0, 15, 27, 39, 51}},
        {"h264 with the encoder's defaults", VideoCodec::h264, false, 0, {30, 1}, {}, {}},
    };
    constexpr int count = 60;
    for (const KeyframeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".mov");
        {
            MovieWriter writer(path, ContainerFormat::quickTime, {c.fragmented});
            const auto video = writer.addVideoTrack({.codec = c.codec,
                                                     .width = width,
                                                     .height = height,
                                                     .timeBase = timeBase,
                                                     .frameRate = c.frameRate,
                                                     .threadCount = 2,
                                                     .keyframeInterval = c.interval});
            writer.start();
            for (int i = 0; i < count; ++i)
                if (std::find(c.missing.begin(), c.missing.end(), i) == c.missing.end())
                    writer.appendVideo(video, shotPattern(i).view(), {i * frameTicks, timeBase});
            writer.finish();
        }

        PacketReader packets(path, {MediaAsset::open(path).videoTracks().at(0).index});
        std::vector<MediaTime> keyframes;
        std::size_t read = 0;
        while (auto packet = packets.next()) {
            ++read;
            if (packet->isKeyframe()) keyframes.push_back(packet->presentationTime());
            if (!keyframes.empty()) {
                EXPECT_GE(packet->presentationTime(), keyframes.back()) << "packet " << read;
            }
        }
        EXPECT_EQ(read, count - c.missing.size());
        if (c.expected.empty()) {
            EXPECT_GT(keyframes.size(), 1u);
        } else {
            std::vector<MediaTime> expected;
            for (const int frame : c.expected)
                expected.emplace_back(frame * frameTicks, timeBase);
            EXPECT_EQ(keyframes, expected);
        }
    }
}
