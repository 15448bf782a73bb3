// A recorder killed while it writes a fragment leaves a movie that ends inside that fragment. Every
// reader delivers what is complete, as the ffmpeg tool does, and then ends without an error.

#include "MediaTestSupport.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaError.hpp"
#include "media/MovieWriter.hpp"
#include "media/PacketReader.hpp"
#include "media/VideoFrameReader.hpp"
#include "support/Tools.hpp"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>

using namespace ostraline;

namespace {

namespace fs = std::filesystem;

constexpr int width = 320;
constexpr int height = 180;
constexpr int frames = 100; // 3.3 s at 30 frames per second: three full fragments and a short one

struct Box {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string type;
};

// The top-level boxes of a movie file.
std::vector<Box> boxesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::uint64_t fileSize = fs::file_size(path);
    std::vector<Box> boxes;
    std::uint64_t offset = 0;
    while (offset + 8 <= fileSize) {
        unsigned char head[16] = {};
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(head), 16);
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = size << 8 | head[i];
        if (size == 1)
            for (int i = 8; i < 16; ++i)
                size = size << 8 | head[i];
        if (size == 0) size = fileSize - offset;
        if (size < 8) break;
        boxes.push_back({offset, size, std::string(reinterpret_cast<const char*>(head) + 4, 4)});
        offset += size;
    }
    return boxes;
}

// How many packets of stream `stream` ("v:0", "a:0") of `path` lie wholly before byte `end`, by the
// positions and sizes ffprobe lists.
int packetsBefore(const fs::path& path, const std::string& stream, std::uint64_t end) {
    const fs::path out = path.string() + "." + stream.substr(0, 1) + ".packets";
    EXPECT_TRUE(test::support::runQuietly({"ffprobe", "-v", "error", "-select_streams", stream,
                                           "-show_entries", "packet=pos,size", "-of",
                                           "default=noprint_wrappers=1", "-o", out.string(), path.string()}));
    std::ifstream in(out);
    std::string line;
    std::uint64_t size = 0;
    int count = 0;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::uint64_t value = std::stoull(line.substr(equals + 1));
        // Each packet lists its size, then its position.
        if (line.compare(0, equals, "size") == 0) size = value;
        if (line.compare(0, equals, "pos") == 0 && value + size <= end) ++count;
    }
    return count;
}

// The ffmpeg tool complains about the cut, as it should: its output is not shown.

// The pattern numbers of the frames the ffmpeg tool decodes, each once (the tool would repeat the first
// to fill the audio's head start otherwise).
std::vector<int> toolFrameNumbers(const fs::path& path) {
    const fs::path raw = path.string() + ".bgra";
    EXPECT_TRUE(test::support::runQuietly({"ffmpeg", "-nostdin", "-y", "-i", path.string(), "-map", "0:v:0",
                                           "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra",
                                           raw.string()}));
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4);
    std::vector<int> numbers;
    while (in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size())))
        numbers.push_back(test::readPatternNumber(BgraView{frame.data(), width, height, width * 4}));
    return numbers;
}

// Mono samples at 48 kHz of the first audio track, as the ffmpeg tool decodes them.
std::size_t toolSampleCount(const fs::path& path) {
    const fs::path raw = path.string() + ".f32";
    EXPECT_TRUE(test::support::runQuietly({"ffmpeg", "-nostdin", "-y", "-i", path.string(), "-map", "0:a:0",
                                           "-ac", "1", "-ar", "48000", "-f", "f32le", raw.string()}));
    return static_cast<std::size_t>(fs::file_size(raw) / sizeof(float));
}

class CutShortMovieTest : public ::testing::Test {
protected:
    // The recorder's layout: a fragmented QuickTime movie, H.264 as the recorder encodes it, and AAC.
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        whole = dir->path() / "whole.mov";
        MovieWriter writer(whole, ContainerFormat::quickTime, {true});
        const auto video = writer.addVideoTrack({.codec = VideoCodec::h264,
                                                 .width = width,
                                                 .height = height,
                                                 .timeBase = {1, 30},
                                                 .frameRate = {30, 1},
                                                 .threadCount = 2,
                                                 .speedPreset = "superfast"});
        const auto audio = writer.addAudioTrack({48000, 2, 160000});
        writer.start();
        for (int i = 0; i < frames; ++i) {
            writer.appendVideo(video, test::makePattern(width, height, i).view(), {i, {1, 30}});
            std::vector<float> samples(1600 * 2);
            for (std::size_t s = 0; s < samples.size(); ++s)
                samples[s] =
                    static_cast<float>(0.25 * std::sin(2 * M_PI * 440 * (i * 1600 + s / 2) / 48000.0));
            writer.appendAudio(audio, samples, MediaTime(i * 1600, {1, 48000}));
        }
        writer.finish();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    // Where the movie is cut: `whereInData` of the way through the data of its second fragment.
    static std::uint64_t cutOffset(double whereInData) {
        std::vector<Box> data;
        for (const Box& box : boxesOf(whole))
            if (box.type == "mdat") data.push_back(box);
        EXPECT_GE(data.size(), 3u) << "the movie has too few fragments";
        if (data.size() < 3) return 0;
        return data[1].offset + 8 +
               static_cast<std::uint64_t>(static_cast<double>(data[1].size - 8) * whereInData);
    }

    static test::TempDir* dir;
    static fs::path whole;
};

test::TempDir* CutShortMovieTest::dir = nullptr;
fs::path CutShortMovieTest::whole;

} // namespace

// Cut inside a video packet of a fragment, and inside an audio packet (a fragment's audio follows its
// video): each reader gets what the tool gets, in order, and ends quietly.
TEST_F(CutShortMovieTest, ReadersDeliverEveryCompleteFrameAndEndAtTheCut) {
    struct Case {
        const char* name;
        double whereInData; // fraction of the second fragment's data that is left
    };
    const std::size_t wholeSamples = AudioReader::decodeTrack(whole, 1).size();
    const std::size_t wholeToolSamples = toolSampleCount(whole);
    for (const Case& c : {Case{"in-video.mov", 0.1}, Case{"in-audio.mov", 0.6}}) {
        SCOPED_TRACE(c.name);
        const std::uint64_t end = cutOffset(c.whereInData);
        ASSERT_GT(end, 0u);
        const fs::path path = dir->path() / c.name;
        fs::copy_file(whole, path, fs::copy_options::overwrite_existing);
        fs::resize_file(path, end);

        // Video: the same frames as the tool decodes, in the same order.
        std::vector<int> numbers;
        try {
            VideoFrameReader reader(path);
            while (auto frame = reader.next())
                numbers.push_back(test::readPatternNumber(frame->view()));
        } catch (const MediaError& error) {
            ADD_FAILURE() << "video: " << error.what();
        }
        EXPECT_EQ(numbers, toolFrameNumbers(path));
        EXPECT_GT(numbers.size(), 30u); // more than the first fragment
        EXPECT_LT(numbers.size(), 90u);

        // Audio: the cut loses as many samples as it does for the tool (which also keeps the
        // encoder's lead-in before time 0, so the totals differ by that).
        std::size_t samples = 0;
        try {
            samples = AudioReader::decodeTrack(path, 1).size();
        } catch (const MediaError& error) {
            ADD_FAILURE() << "audio: " << error.what();
        }
        EXPECT_GT(samples, 40000u); // at least the first fragment's
        EXPECT_EQ(wholeSamples - samples, wholeToolSamples - toolSampleCount(path));

        // Packets as stored: every one that lies wholly before the cut, and not the one it cuts.
        for (const auto& [track, stream] : {std::pair{0, "v:0"}, std::pair{1, "a:0"}}) {
            int packets = 0;
            try {
                PacketReader reader(path, {track});
                while (reader.next())
                    ++packets;
            } catch (const MediaError& error) {
                ADD_FAILURE() << stream << ": " << error.what();
            }
            EXPECT_EQ(packets, packetsBefore(whole, stream, end)) << stream;
        }
    }
}
