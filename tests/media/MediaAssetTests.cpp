/*
 * Checks what MediaAsset reports about a file and how it and the readers answer files that are
 * incomplete, empty, missing or short of a track. Each test has the ffmpeg tool write its input
 * into the fixture's folder, opens it through the library and compares the result with the options
 * the tool was given. Expected failures pass through one helper that turns a MediaError into its
 * message, which is then searched for the words that matter. Durations and sample counts have
 * tolerances because lossy audio is stored in whole codec frames.
 */
#include "MediaTestSupport.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "media/PacketReader.hpp"
#include "media/VideoFrameReader.hpp"

#include <fstream>
#include <gtest/gtest.h>

using namespace ostraline;
using ostraline::test::Tone;

namespace {

class MediaAssetTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test gets its own folder and file
    // names need to differ only within one test.
    test::TempDir dir;
};

// Gives the message of the MediaError that `f` throws. An exception of another type passes through
// and fails the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const MediaError& e) {
        return e.what();
    }
    // Holds none of the words the tests search for, so a call that wrongly succeeds fails the
    // search and not just silently passes.
    return "(no error)";
}

} // namespace

TEST_F(MediaAssetTest, ListsTracksInFileOrderWithTheirDetails) {
    const auto path = dir / "two.mov";
    // `s:a:1` counts audio streams from 0, so the language goes to the 880 Hz track, which is
    // track 2 of the whole file.
    test::makeMovie(path, {{440, 1, 48000}, {880, 2, 44100}}, 2.0, 320, 180, 30,
                    {"-metadata", "title=Take one", "-metadata:s:a:1", "language=fra"});
    const MediaAsset asset = MediaAsset::open(path);
    EXPECT_NE(asset.formatName().find("mov"), std::string::npos);
    EXPECT_EQ(asset.tags().at("title"), "Take one");
    EXPECT_NEAR(asset.duration().seconds(), 2.0, 0.05);

    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(asset.tracks().size(), 3u);
    const MediaTrack& video = asset.tracks()[0];
    EXPECT_EQ(video.index, 0);
    EXPECT_EQ(video.type, MediaType::video);
    EXPECT_EQ(video.codecName, "h264");
    EXPECT_EQ(video.codecTag, "avc1");
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 180);
    EXPECT_EQ(video.frameRate, (TimeBase{30, 1}));
    // 2.0 s at 30 frames per second.
    EXPECT_EQ(video.frameCount, 60);
    EXPECT_EQ(video.pixelFormat, "yuv420p");
    EXPECT_FALSE(video.hasAlpha);
    EXPECT_EQ(video.timeRange.start.value, 0);
    EXPECT_EQ(video.timeRange.duration, MediaTime(2, {1, 1}));

    const auto audio = asset.audioTracks();
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].index, 1);
    EXPECT_EQ(audio[1].index, 2);
    EXPECT_EQ(audio[0].codecName, "aac");
    EXPECT_EQ(audio[0].codecTag, "mp4a");
    EXPECT_EQ(audio[0].sampleRate, 48000);
    EXPECT_EQ(audio[0].channels, 1);
    EXPECT_EQ(audio[1].sampleRate, 44100);
    EXPECT_EQ(audio[1].channels, 2);
    EXPECT_EQ(audio[1].tags.at("language"), "fra");
    // One AAC frame of 1024 samples lasts about 0.023 s at 44100 Hz, so the tolerance allows for
    // one frame of padding.
    EXPECT_NEAR(audio[1].timeRange.duration.seconds(), 2.0, 0.03);
    EXPECT_EQ(asset.videoTracks().size(), 1u);
    // Looked up by the index in the file, not among the audio tracks: 2 is the second audio track,
    // and 3 is one past the last.
    EXPECT_EQ(asset.track(2)->channels, 2);
    EXPECT_FALSE(asset.track(3).has_value());
}

TEST_F(MediaAssetTest, CountsZeroOneAndTwoAudioTracks) {
    // The first element spells out its type because the braced ones after it give the compiler
    // nothing to deduce the list's type from.
    for (const std::vector<Tone>& tones : {std::vector<Tone>{}, {{440}}, {{440}, {660}}}) {
        const auto path = dir / ("tones" + std::to_string(tones.size()) + ".mp4");
        test::makeMovie(path, tones, 1.0);
        const MediaAsset asset = MediaAsset::open(path);
        EXPECT_EQ(asset.audioTracks().size(), tones.size());
        EXPECT_EQ(asset.videoTracks().size(), 1u);
    }
}

TEST_F(MediaAssetTest, OpensAnAudioOnlyFile) {
    const auto path = dir / "tone.m4a";
    test::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=500:duration=1.5", "-c:a", "aac", path.string()});
    const MediaAsset asset = MediaAsset::open(path);
    EXPECT_TRUE(asset.videoTracks().empty());
    ASSERT_EQ(asset.audioTracks().size(), 1u);
    EXPECT_NEAR(asset.duration().seconds(), 1.5, 0.03);
}

// A music file's cover art is no video track; the music decodes at 48 kHz.
TEST_F(MediaAssetTest, TakesCoverArtForNoVideoTrack) {
    const auto path = dir / "music.mp3";
    // At the colour source's default 25 frames per second, 0.04 s is a single picture, which the
    // disposition marks as cover art.
    test::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=1", "-f", "lavfi",
                     "-i", "color=red:size=64x64:duration=0.04", "-map", "0", "-map", "1", "-c:a",
                     "libmp3lame", "-c:v", "mjpeg", "-disposition:v:0", "attached_pic", path.string()});
    const MediaAsset asset = MediaAsset::open(path);
    EXPECT_TRUE(asset.videoTracks().empty());
    ASSERT_EQ(asset.audioTracks().size(), 1u);
    // The cover stays in the full list, so track indices still match the file; it is just not
    // counted as video.
    EXPECT_EQ(asset.tracks().size(), 2u);
    EXPECT_EQ(asset.tracks()[1].type, MediaType::other);
    EXPECT_NE(errorOf([&] { VideoFrameReader reader(path); }).find("has no video track"), std::string::npos);
    const auto samples = AudioReader::decodeTrack(path, 0);
    EXPECT_NEAR(static_cast<double>(samples.size()), 48000.0, 2400.0); // MP3 pads by up to a frame
    // Leaves out the first 4800 samples and ends at 43200, so that the encoder's padding at either
    // end does not shift the zero crossings.
    EXPECT_NEAR(test::measureTone(std::span<const float>(samples).subspan(4800, 38400), 48000).frequency, 300,
                0.5);
}

// Every reader refuses files that are not (whole) media, with the file's name and FFmpeg's reason.
TEST_F(MediaAssetTest, FailsClearlyOnFilesThatAreNotMedia) {
    const auto movie = dir / "whole.mov";
    test::makeMovie(movie, {{440}}, 1.0);
    const auto size = std::filesystem::file_size(movie);

    // The index of a movie written by the tool comes last, so a cut file has none.
    const auto truncated = dir / "truncated.mov";
    std::filesystem::copy_file(movie, truncated);
    std::filesystem::resize_file(truncated, size / 2);
    const auto text = dir / "notes.mov";
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // reader opens it.
    std::ofstream(text) << "These are notes, not a movie.\n";
    const auto empty = dir / "empty.mov";
    // Creates a file of zero bytes. With parentheses this would declare a variable called `empty`
    // instead.
    std::ofstream{empty};
    const auto missing = dir / "missing.mov";

    struct Case {
        std::filesystem::path path;
        std::string reason;
    };
    const Case cases[] = {
        {truncated, "Invalid data found when processing input"},
        {text, "Invalid data found when processing input"},
        {empty, "Invalid data found when processing input"},
        {missing, "No such file or directory"},
    };
    for (const Case& c : cases) {
        // Opening alone has to fail, as no lambda reads anything. They capture `c` by reference,
        // so they must run within this round of the loop.
        const std::vector<std::function<void()>> opens = {
            [&] { MediaAsset::open(c.path); },
            [&] { VideoFrameReader reader(c.path); },
            [&] { AudioReader reader(c.path); },
            [&] { PacketReader reader(c.path); },
        };
        for (const auto& open : opens) {
            const std::string message = errorOf(open);
            EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST_F(MediaAssetTest, ReadersNameTheMissingTrack) {
    const auto path = dir / "silent.mp4";
    // Without tones the movie holds just the video track, index 0. That gives the three cases
    // below: no audio at all, an index of the wrong type, and an index that does not exist.
    test::makeMovie(path, {}, 0.5);
    EXPECT_NE(errorOf([&] { AudioReader reader(path); }).find("has no audio track"), std::string::npos);
    AudioReader::Options audioOfVideo;
    audioOfVideo.trackIndex = 0;
    EXPECT_NE(errorOf([&] { AudioReader reader(path, audioOfVideo); }).find("is not audio"),
              std::string::npos);
    VideoFrameReader::Options missing;
    missing.trackIndex = 5;
    EXPECT_NE(errorOf([&] { VideoFrameReader reader(path, missing); }).find("has no track 5"),
              std::string::npos);
}

// A movie whose index comes first but whose data is cut: opening works, reading stops early or
// fails with MediaError, and nothing is read out of bounds (the sanitizer build checks that).
TEST_F(MediaAssetTest, ReadsACutMovieWithoutHarm) {
    const auto movie = dir / "faststart.mp4";
    test::makeMovie(movie, {{440}}, 2.0, 320, 180, 30, {"-movflags", "+faststart"});
    const auto cut = dir / "cut.mp4";
    std::filesystem::copy_file(movie, cut);
    // Multiplies before dividing, since 6 / 10 on its own would be 0 in integers.
    std::filesystem::resize_file(cut, std::filesystem::file_size(movie) * 6 / 10);

    // Declared outside the `try`, so that frames counted before an error still reach the check
    // below, where a whole movie would give 2.0 × 30 = 60.
    int frames = 0;
    try {
        VideoFrameReader reader(cut);
        while (reader.next())
            ++frames;
    } catch (const MediaError& e) {
        EXPECT_NE(std::string(e.what()).find(cut.string()), std::string::npos);
    }
    EXPECT_LT(frames, 60);
    std::size_t samples = 0;
    try {
        AudioReader reader(cut);
        samples = reader.readAll().size();
    } catch (const MediaError& e) {
        EXPECT_NE(std::string(e.what()).find(cut.string()), std::string::npos);
    }
    // The whole track would give 2.0 × 48000 = 96000 samples. If the reader throws, `samples` is
    // still 0, which passes too.
    EXPECT_LT(samples, 96000u);
}
