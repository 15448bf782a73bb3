#include "ExportProbe.hpp"

#include "media/MediaAsset.hpp"
#include "media/VideoFrameReader.hpp"
#include "support/Tools.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ostraline::exporttest {

bool runFfmpeg(const std::vector<std::string>& arguments) {
    return test::support::runFfmpeg(arguments);
}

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
    for (std::size_t i = 0; i < tones.size(); ++i)
        args.insert(args.end(), {"-map", std::to_string(i + 1) + ":a"});
    // Full-range grey levels survive the trip through the exporter's colour conversions best.
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-threads", "2", "-qp", "0"});
    if (!tones.empty()) args.insert(args.end(), {"-c:a", "aac"});
    args.push_back(path.string());
    return runFfmpeg(args);
}

bool makeAudioOnly(const std::filesystem::path& path, double seconds) {
    return runFfmpeg({"-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds), "-c:a",
                      "aac", path.string()});
}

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

std::vector<int> frameNumbers(const std::filesystem::path& path) {
    std::vector<int> numbers;
    VideoFrameReader reader(path);
    while (auto frame = reader.next()) {
        const int column = frame->width() / 8;
        const std::uint8_t* row = frame->row(frame->height() / 2);
        int number = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (row[4 * (bit * column + column / 2) + 1] > 128) number |= 1 << bit;
        numbers.push_back(number);
    }
    return numbers;
}

std::vector<Pixel> pixelsAt(const std::filesystem::path& path, int x, int y) {
    std::vector<Pixel> pixels;
    VideoFrameReader reader(path);
    while (auto frame = reader.next()) {
        const std::uint8_t* p = frame->row(y) + 4 * x;
        pixels.push_back({p[0], p[1], p[2], p[3]});
    }
    return pixels;
}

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
        av_packet_unref(packet);
    }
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
