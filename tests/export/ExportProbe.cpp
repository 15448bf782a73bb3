/*
 * Makes small test movies and takes finished movies apart so that export tests can check them.
 * Numbered movies carry the frame number in the picture as eight vertical columns, light for a set
 * bit and dark for a clear one; both movie makers draw this pattern and both number readers decode
 * it through one helper, so geometry and levels must stay in step. Frames are read either with the
 * project's own reader or with the ffmpeg tool, which gives an independent result to compare. The
 * makers report failure by returning false, while the probing functions let errors from opening a
 * movie through, except for the packet count.
 */
#include "ExportProbe.hpp"

#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "media/MovieWriter.hpp"
#include "media/VideoFrameReader.hpp"
#include "support/Tools.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ostraline::exporttest {

bool runFfmpeg(const std::vector<std::string>& arguments) {
    return test::support::runFfmpeg(arguments);
}

// Input 0 is the picture and each tone is a further input that becomes its own audio track. When
// numbered, column X/40 shows bit X/40 of the frame number N: frame 5 is binary 101, so columns 0
// and 2 have luma 235 and the others 16. Eight columns hold 0 to 255, so the numbers repeat after
// 256 frames.
bool makeRecording(const std::filesystem::path& path, double seconds, int fps, const std::vector<int>& tones,
                   bool numbered) {
    const std::string duration = std::to_string(seconds);
    const std::string rate = std::to_string(fps);
    const std::string video =
        numbered ? "color=c=black:size=320x180:rate=" + rate + ":duration=" + duration +
                       ",format=yuv444p,geq=lum='if(bitand(N,pow(2,floor(X/40))),235,16)':cb=128:cr=128"
                 : "testsrc2=size=320x180:rate=" + rate + ":duration=" + duration;
    std::vector<std::string> args = {"-f", "lavfi", "-i", video};
    for (const int tone : tones)
        args.insert(args.end(),
                    {"-f", "lavfi", "-i",
                     "sine=frequency=" + std::to_string(tone) + ":sample_rate=48000:duration=" + duration});
    args.insert(args.end(), {"-map", "0:v"});
    // Tone i is input i + 1 because the picture takes input 0. Mapping each one explicitly keeps
    // all the tracks, where ffmpeg would otherwise choose a single audio stream.
    for (std::size_t i = 0; i < tones.size(); ++i)
        args.insert(args.end(), {"-map", std::to_string(i + 1) + ":a"});
    // Full-range grey levels survive the trip through the exporter's colour conversions best.
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-threads", "2", "-qp", "0"});
    if (!tones.empty()) args.insert(args.end(), {"-c:a", "aac"});
    args.push_back(path.string());
    return runFfmpeg(args);
}

namespace {

// The same size as the movies of makeRecording, giving eight columns of 40 pixels.
constexpr int takeWidth = 320;
constexpr int takeHeight = 180;

// The number of a frame spelled across eight columns, bit 0 on the left.
int numberOf(const std::uint8_t* middleRow, int width) {
    // Reads the green byte at the centre of each column, away from the edges that compression
    // blurs. At width 320 a column is 40 pixels, so bit 2 is read at x = 100. The threshold of 128
    // lies about midway between the two levels, which leaves room for losses in coding and colour
    // conversion.
    const int column = width / 8;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (middleRow[4 * (bit * column + column / 2) + 1] > 128) number |= 1 << bit;
    return number;
}

// Where the data of fragment `fragment` (1 = the first) of a fragmented movie starts and how long it is.
std::optional<std::pair<std::uint64_t, std::uint64_t>> fragmentData(const std::filesystem::path& path,
                                                                    int fragment) {
    std::ifstream in(path, std::ios::binary);
    const std::uint64_t fileSize = std::filesystem::file_size(path);
    int seen = 0;
    // Walks the top-level boxes of the file. Each begins with a 4-byte size and a 4-byte type, so
    // the loop ends when fewer than 8 bytes are left.
    for (std::uint64_t offset = 0; offset + 8 <= fileSize;) {
        unsigned char head[8] = {};
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        // The size is big-endian and includes the 8 header bytes, which is why adding it to the
        // offset reaches the next box.
        const std::uint64_t size = std::uint64_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
        // A size of 0 would also leave the offset where it is and repeat the loop forever.
        if (size < 8) break; // not written by us: 64-bit and open-ended sizes do not occur here
        // The counter rises only for mdat boxes, since the type is tested first. A box of size
        // 1000 at offset 5000 gives data starting at 5008 with a length of 992.
        if (std::string(reinterpret_cast<const char*>(head) + 4, 4) == "mdat" && ++seen == fragment)
            return std::pair{offset + 8, size - 8};
        offset += size;
    }
    return std::nullopt;
}

} // namespace

// Writes a complete numbered take, then truncates the file inside the data of the chosen fragment,
// as if writing had stopped there. whereInData is a share from 0 to 1: with 992 bytes of data at
// offset 5008, 0.5 leaves a file of 5504 bytes. Returns false if the writer raises a MediaError or
// the file has fewer fragments than asked for.
bool makeCutShortTake(const std::filesystem::path& path, double seconds, int fps,
                      const std::vector<int>& tones, int fragment, double whereInData) {
    try {
        MovieWriter writer(path, ContainerFormat::quickTime, {true});
        const auto video = writer.addVideoTrack({.codec = VideoCodec::h264,
                                                 .width = takeWidth,
                                                 .height = takeHeight,
                                                 .timeBase = {1, fps},
                                                 .frameRate = {fps, 1},
                                                 .threadCount = 2,
                                                 .speedPreset = "superfast"});
        std::vector<MovieWriter::TrackId> audio;
        for (std::size_t i = 0; i < tones.size(); ++i)
            audio.push_back(writer.addAudioTrack({48000, 1, 128000}));
        writer.start();
        const int frames = static_cast<int>(std::lround(seconds * fps));
        // Integer division: 30 fps gives 1600 samples per frame. A rate that does not divide 48000
        // drops the remainder, so the audio would end slightly before the video.
        const int samplesPerFrame = 48000 / fps;
        for (int n = 0; n < frames; ++n) {
            VideoFrame frame = VideoFrame::allocate(takeWidth, takeHeight);
            for (int y = 0; y < takeHeight; ++y)
                for (int x = 0; x < takeWidth; ++x) {
                    // Column x / 40 shows that bit of n, the same layout numberOf decodes. Equal
                    // blue, green and red make a grey, so any colour channel can be read back.
                    const std::uint8_t level = (n >> (x / (takeWidth / 8))) & 1 ? 235 : 16;
                    std::uint8_t* p = frame.row(y) + 4 * x;
                    p[0] = p[1] = p[2] = level;
                    p[3] = 255;
                }
            writer.appendVideo(video, frame.view(), {n, {1, fps}});
            // Each tone gets one frame's worth of sound right after the picture, so audio and
            // video advance together. The sine is computed from the sample index since the start
            // of the take, which keeps its phase continuous where one block meets the next.
            for (std::size_t i = 0; i < tones.size(); ++i) {
                std::vector<float> samples(static_cast<std::size_t>(samplesPerFrame));
                for (int s = 0; s < samplesPerFrame; ++s)
                    samples[static_cast<std::size_t>(s)] = static_cast<float>(
                        0.25 * std::sin(2 * M_PI * tones[i] * (n * samplesPerFrame + s) / 48000.0));
                writer.appendAudio(audio[i], samples, MediaTime(n * samplesPerFrame, {1, 48000}));
            }
        }
        writer.finish();
    } catch (const MediaError&) {
        return false;
    }
    // The boxes are searched only after the writer has finished and gone out of scope, so the file
    // is no longer being written when it is measured and shortened.
    const auto data = fragmentData(path, fragment);
    if (!data) return false;
    std::filesystem::resize_file(
        path, data->first + static_cast<std::uint64_t>(static_cast<double>(data->second) * whereInData));
    return true;
}

// Decodes with the ffmpeg tool into a raw file beside the movie, then reads the number from the
// middle row of each frame. The result is empty if the tool fails.
std::vector<int> toolFrameNumbers(const std::filesystem::path& path) {
    const std::filesystem::path raw = path.string() + ".bgra";
    // Quietly: on a cut file the tool reports the cut. Every decoded frame once, none repeated.
    if (!test::support::runQuietly({"ffmpeg", "-nostdin", "-y", "-i", path.string(), "-map", "0:v:0",
                                    "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra",
                                    raw.string()}))
        return {};
    // Raw video has no header, so the frame size has to come from the movie itself. A movie
    // without a video track throws here.
    const MediaTrack track = MediaAsset::open(path).videoTracks().at(0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(track.width) * track.height * 4);
    std::vector<int> numbers;
    // Reads one whole frame at a time; an incomplete frame at the end fails the read and is not
    // counted.
    while (in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size())))
        numbers.push_back(numberOf(
            frame.data() + static_cast<std::size_t>(track.height / 2) * track.width * 4, track.width));
    return numbers;
}

bool makeAudioOnly(const std::filesystem::path& path, double seconds) {
    return runFfmpeg({"-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds), "-c:a",
                      "aac", path.string()});
}

// Describes the first video track and the first audio track, and counts all audio tracks. Fields
// of a missing track keep their defaults. The durations come from the track's time range, while
// the frame times come from decoding the whole movie, so a test can compare the two.
MovieInfo probeMovie(const std::filesystem::path& path) {
    const MediaAsset asset = MediaAsset::open(path);
    MovieInfo info;
    if (auto brand = asset.tags().find("major_brand"); brand != asset.tags().end())
        info.majorBrand = brand->second;
    const auto video = asset.videoTracks();
    if (!video.empty()) {
        const MediaTrack& track = video.front();
        info.videoCodec = track.codecName;
        info.videoTag = track.codecTag;
        info.width = track.width;
        info.height = track.height;
        info.frameRate = track.frameRateValue();
        info.hasAlpha = track.hasAlpha;
        info.videoDuration = track.timeRange.duration.seconds();
        VideoFrameReader reader(path);
        while (auto frame = reader.next())
            info.frameTimes.push_back(frame->presentationTime().seconds());
    }
    const auto audio = asset.audioTracks();
    info.audioTracks = static_cast<int>(audio.size());
    if (!audio.empty()) {
        info.audioCodec = audio.front().codecName;
        info.audioDuration = audio.front().timeRange.duration.seconds();
    }
    return info;
}

// The counterpart of toolFrameNumbers that uses the project's own reader; on a numbered movie, a
// dropped or repeated frame appears as a gap or a duplicate in the list.
std::vector<int> frameNumbers(const std::filesystem::path& path) {
    std::vector<int> numbers;
    VideoFrameReader reader(path);
    while (auto frame = reader.next())
        numbers.push_back(numberOf(frame->row(frame->height() / 2), frame->width()));
    return numbers;
}

// Gives one pixel per decoded frame, in the reader's byte order. The position must lie inside the
// picture, since it is not checked.
std::vector<Pixel> pixelsAt(const std::filesystem::path& path, int x, int y) {
    std::vector<Pixel> pixels;
    VideoFrameReader reader(path);
    while (auto frame = reader.next()) {
        const std::uint8_t* p = frame->row(y) + 4 * x;
        pixels.push_back({p[0], p[1], p[2], p[3]});
    }
    return pixels;
}

// Averages the absolute difference over the colour channels of the region for each pair of frames
// and returns the largest average, so one bad frame is not hidden by many good ones. In a 10 x 10
// region, a single pixel off by 30 in three channels gives 90 / 300 = 0.3. Alpha is left out.
// Comparison stops at the end of the shorter movie, so the lengths need a check of their own, and
// the region must fit both pictures.
double regionDifference(const std::filesystem::path& a, const std::filesystem::path& b, int x, int y,
                        int width, int height) {
    VideoFrameReader first(a);
    VideoFrameReader second(b);
    double largest = 0;
    for (;;) {
        auto one = first.next();
        auto other = second.next();
        if (!one || !other) break;
        double sum = 0;
        for (int row = y; row < y + height; ++row)
            for (int column = x; column < x + width; ++column)
                for (int channel = 0; channel < 3; ++channel)
                    sum +=
                        std::abs(one->row(row)[4 * column + channel] - other->row(row)[4 * column + channel]);
        largest = std::max(largest, sum / (3.0 * width * height));
    }
    return largest;
}

// Counts the packets in the order they are stored. For video, video, audio, video it reports three
// video packets, two of them before the first audio, and one audio packet. If the file cannot be
// opened, the default counts are returned.
PacketOrder packetOrder(const std::filesystem::path& path) {
    PacketOrder order;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return order;
    avformat_find_stream_info(input, nullptr);
    // The demuxer hands packets out by time; the file's own order is that of their positions.
    std::vector<std::pair<std::int64_t, AVMediaType>> packets;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        packets.emplace_back(packet->pos, input->streams[packet->stream_index]->codecpar->codec_type);
        // Each packet read holds a reference to its data, which has to be dropped before the
        // packet is reused for the next read.
        av_packet_unref(packet);
    }
    // Pairs compare by their first member, so this sorts by byte position; the media type matters
    // only when positions are equal.
    std::sort(packets.begin(), packets.end());
    bool audioSeen = false;
    for (const auto& [position, type] : packets) {
        if (type == AVMEDIA_TYPE_VIDEO) {
            ++order.videoPackets;
            if (!audioSeen) ++order.videoBeforeFirstAudio;
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            ++order.audioPackets;
            audioSeen = true;
        }
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return order;
}

} // namespace ostraline::exporttest
