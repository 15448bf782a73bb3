// Exact seeks in a take, as the editor's scrubbing makes them: seek to the last keyframe at or
// before a frame, decode up to that frame and convert it to BGRA, with the file open and in memory.
// Two takes of the same 1920 x 1080, 60 fps screen content are compared in one run: one written by
// the recorder's own sink (RecordingSink, so with its writer settings: one keyframe a second) and
// one written with the same codec, preset, time base and fragmentation but the encoder's default
// keyframe interval, as takes were before. Each seek is made twice: decoding every frame from the
// keyframe, and dropping the frames before the target that no other frame refers to, as the
// editor's player (libmpv, hr-seek-framedrop) does by default; both must show the same picture.
// The same random frames are sought in both takes, alternately, so that the load of the machine
// falls on both alike. Prints the keyframe spacing found in each file, the seek times (median,
// p90, max) with the frames decoded, and the load average before and after (the machine may be
// shared). The goal for the recorder's take, on 8 cores: median <= 60 ms, max <= 120 ms. Run it on
// 8 cores: `taskset -c 0-7`.
//
//   TakeSeekBench [minutes] [seeks] [decoder threads]      (default 10, 50, 8)
//
// Writing the takes takes several minutes; they are kept in TakeSeekBench-cache beside the
// executable and reused by later runs of the same length (delete the folder to write them again).

#include "BenchSupport.hpp"
#include "capture/RecordingSink.hpp"
#include "media/MediaAsset.hpp"
#include "media/MovieWriter.hpp"
#include "media/PacketReader.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ostraline;
namespace fs = std::filesystem;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int rate = 60;
constexpr std::int64_t second = 1'000'000'000;
// Bump when the content or the way the takes are written changes, so that old caches are not used.
constexpr int cacheVersion = 3;

constexpr int pageWidth = 900;
constexpr int pageHeight = 2000;

// A page of source code drawn by the ffmpeg tool (anti-aliased DejaVu Sans Mono, dark on light),
// as BGRA rows of pageWidth pixels.
std::vector<std::uint8_t> drawTextPage(const fs::path& folder) {
    const char* words[] = {"return", "const",       "auto",   "frame",   "index", "if",    "for",    "track",
                           "writer", "std::vector", "value",  "=",       "+",     "(",     ")",      "{",
                           "}",      "settings",    "time",   "0",       "1",     "width", "height", "->",
                           "::",     "size_t",      "packet", "decoder", "seek",  ";"};
    std::mt19937 random(11);
    std::string text;
    for (int line = 0; line < 100; ++line) {
        text += std::string(static_cast<std::size_t>(random() % 4 * 4), ' ');
        const int count = 2 + static_cast<int>(random() % 9);
        for (int w = 0; w < count; ++w)
            text += std::string(words[random() % std::size(words)]) + " ";
        text += "\n";
    }
    const fs::path textFile = folder / "page.txt", pixels = folder / "page.bgra";
    std::ofstream(textFile) << text;
    bench::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=0xf4f4f4:s=" + std::to_string(pageWidth) + "x" + std::to_string(pageHeight),
                    "-vf",
                    "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf:expansion=none:"
                    "fontsize=14:fontcolor=0x202020:line_spacing=6:x=12:y=8:textfile=" +
                        textFile.string(),
                    "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo", pixels.string()});
    std::vector<std::uint8_t> page(std::size_t{pageWidth} * pageHeight * 4);
    std::ifstream(pixels, std::ios::binary)
        .read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()));
    fs::remove(textFile);
    fs::remove(pixels);
    return page;
}

// A desktop that is cheap to draw: flat panels, an editor whose text scrolls, a window of text
// that moves across, and every 37 s a switch to another application's colours (a scene cut).
class Screen {
public:
    explicit Screen(const std::vector<std::uint8_t>& page)
        : page_(page) {
        for (int variant = 0; variant < 3; ++variant) {
            std::vector<std::uint8_t> background(static_cast<std::size_t>(width) * height * 4);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    std::uint8_t* p = &background[(static_cast<std::size_t>(y) * width + x) * 4];
                    const bool bar = y < 32;
                    p[0] = bar ? 40 : static_cast<std::uint8_t>(60 * variant + 100 + x * 40 / width);
                    p[1] = bar ? 40 : static_cast<std::uint8_t>(150 - 40 * variant + y * 40 / height);
                    p[2] = bar ? 40 : static_cast<std::uint8_t>(120 + 50 * variant);
                    p[3] = 255;
                }
            backgrounds_.push_back(std::move(background));
        }
    }

    void render(std::int64_t index, std::uint8_t* frame) const {
        const auto& background = backgrounds_[static_cast<std::size_t>(index / (37 * rate) % 3)];
        std::copy(background.begin(), background.end(), frame);
        const auto scroll = static_cast<int>(index * 3 % (pageHeight - 800));
        for (int y = 0; y < 800; ++y)
            std::copy_n(&page_[(static_cast<std::size_t>(y + scroll) * pageWidth) * 4], pageWidth * 4,
                        &frame[(static_cast<std::size_t>(y + 100) * width + 100) * 4]);
        const auto wx = static_cast<int>(1000 + index * 4 % 700),
                   wy = static_cast<int>(200 + index * 2 % 500);
        for (int y = 0; y < 300; ++y)
            std::copy_n(&page_[(static_cast<std::size_t>(y + 1000) * pageWidth + 200) * 4], 400 * 4,
                        &frame[(static_cast<std::size_t>(y + wy) * width + wx) * 4]);
    }

private:
    const std::vector<std::uint8_t>& page_;
    std::vector<std::vector<std::uint8_t>> backgrounds_;
};

std::atomic<std::int64_t> framesDone{0};

// Through the recorder's sink, frames stamped one slot apart; the sink reads a frame's pixels
// until it clears its flag, so a few buffers go round.
void writeRecorderTake(const fs::path& path, std::int64_t frames, const std::vector<std::uint8_t>& page) {
    RecordingSink::Settings settings;
    settings.path = path;
    settings.width = width;
    settings.height = height;
    settings.framesPerSecond = rate;
    RecordingSink sink(settings);
    constexpr int ring = 8;
    std::vector<std::vector<std::uint8_t>> buffers(
        ring, std::vector<std::uint8_t>(std::size_t{width} * height * 4));
    std::atomic<bool> busy[ring] = {};
    const Screen screen(page);
    const std::int64_t base = 1000 * second;
    for (std::int64_t i = 0; i < frames; ++i) {
        const auto slot = static_cast<std::size_t>(i % ring);
        while (busy[slot].load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        screen.render(i, buffers[slot].data());
        busy[slot] = true;
        sink.submitFrame(buffers[slot].data(), width * 4, base + i * second / rate, &busy[slot]);
        ++framesDone;
    }
    sink.endVideo();
    const RecordingSink::Result result = sink.finish();
    if (result.framesWritten != frames)
        throw std::runtime_error("the recorder wrote " + std::to_string(result.framesWritten) + " of " +
                                 std::to_string(frames) + " frames");
}

// The recorder's writer settings with the encoder's default keyframe interval.
void writeDefaultTake(const fs::path& path, std::int64_t frames, const std::vector<std::uint8_t>& page) {
    MovieWriter writer(path, ContainerFormat::quickTime, MovieWriter::Options{true});
    VideoSettings settings;
    settings.codec = VideoCodec::h264;
    settings.speedPreset = "superfast";
    settings.width = width;
    settings.height = height;
    settings.timeBase = {1, rate};
    settings.frameRate = {rate, 1};
    const MovieWriter::TrackId track = writer.addVideoTrack(settings);
    writer.start();
    std::vector<std::uint8_t> frame(std::size_t{width} * height * 4);
    const Screen screen(page);
    for (std::int64_t i = 0; i < frames; ++i) {
        screen.render(i, frame.data());
        writer.appendVideo(track, BgraView{frame.data(), width, height, width * 4}, MediaTime(i, {1, rate}));
        ++framesDone;
    }
    writer.finish();
}

// Writes both takes side by side (the encoders share the cores better than one after the other),
// each under a temporary name that becomes its own once it is complete.
void writeTakes(const fs::path& recorder, const fs::path& standard, std::int64_t frames) {
    using Writer = void (*)(const fs::path&, std::int64_t, const std::vector<std::uint8_t>&);
    std::vector<std::pair<fs::path, Writer>> jobs;
    if (!fs::exists(recorder)) jobs.emplace_back(recorder, writeRecorderTake);
    if (!fs::exists(standard)) jobs.emplace_back(standard, writeDefaultTake);
    if (jobs.empty()) return;
    const std::vector<std::uint8_t> page = drawTextPage(recorder.parent_path());
    std::printf("writing %zu take(s) of %lld frames (kept for later runs) ...\n", jobs.size(),
                static_cast<long long>(frames));
    std::fflush(stdout);
    const bench::Clock::time_point start = bench::Clock::now();
    std::vector<std::exception_ptr> errors(jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        threads.emplace_back([&, i] {
            try {
                const fs::path partial = jobs[i].first.string() + ".partial";
                jobs[i].second(partial, frames, page);
                fs::rename(partial, jobs[i].first);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    const std::int64_t total = frames * static_cast<std::int64_t>(jobs.size());
    int ticks = 0;
    while (framesDone.load() < total) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        bool failed = false;
        for (const auto& error : errors)
            failed = failed || error;
        if (failed) break;
        if (++ticks % 30 == 0) {
            std::printf("  %.0f %% after %.0f s\n", 100.0 * framesDone.load() / total,
                        bench::secondsSince(start));
            std::fflush(stdout);
        }
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& error : errors)
        if (error) std::rethrow_exception(error);
    std::printf("written in %.0f s\n", bench::secondsSince(start));
}

// The keyframes of a take, read through the media layer: how many, their spacing in frames, and
// whether every one lies on a whole second.
struct KeyframeLayout {
    std::int64_t packets = 0;
    std::int64_t keyframes = 0;
    std::int64_t shortest = 0;
    std::int64_t longest = 0;
    bool onWholeSeconds = true;
};

KeyframeLayout keyframeLayout(const fs::path& path) {
    PacketReader packets(path, {MediaAsset::open(path).videoTracks().at(0).index});
    KeyframeLayout layout;
    std::optional<std::int64_t> last;
    while (auto packet = packets.next()) {
        ++layout.packets;
        if (!packet->isKeyframe()) continue;
        const std::int64_t frame = packet->presentationTime().rescaled({1, rate}).value;
        ++layout.keyframes;
        layout.onWholeSeconds = layout.onWholeSeconds && frame % rate == 0;
        if (last) {
            const std::int64_t gap = frame - *last;
            layout.shortest = layout.shortest == 0 ? gap : std::min(layout.shortest, gap);
            layout.longest = std::max(layout.longest, gap);
        }
        last = frame;
    }
    if (layout.packets == 0) throw std::runtime_error(path.string() + " holds no video");
    return layout;
}

void check(int rc, const char* what) {
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

struct Seek {
    double milliseconds = 0;
    int framesDecoded = 0;  // frames the decoder put out, the target last
    bool exact = false;     // the frame shown is the one asked for
    std::uint64_t hash = 0; // of the picture shown
};

// One take opened once, as the editor's player keeps it open, sought again and again.
class Seeker {
public:
    Seeker(const fs::path& path, int threads) {
        const bench::Clock::time_point start = bench::Clock::now();
        check(avformat_open_input(&input_, path.c_str(), nullptr, nullptr), "cannot open the take");
        check(avformat_find_stream_info(input_, nullptr), "cannot read the take");
        index_ = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        check(index_, "no video track");
        const AVStream* stream = input_->streams[index_];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) throw std::runtime_error("no decoder");
        decoder_ = avcodec_alloc_context3(codec);
        check(avcodec_parameters_to_context(decoder_, stream->codecpar), "cannot set up the decoder");
        decoder_->thread_count = threads;
        check(avcodec_open2(decoder_, codec, nullptr), "cannot open the decoder");
        for (unsigned i = 0; i < input_->nb_streams; ++i)
            if (static_cast<int>(i) != index_) input_->streams[i]->discard = AVDISCARD_ALL;
        timeBase_ = stream->time_base;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        check(av_image_alloc(bgra_, stride_, width, height, AV_PIX_FMT_BGRA, 64),
              "cannot allocate a picture");
        openMilliseconds_ = bench::secondsSince(start) * 1000;
    }
    ~Seeker() {
        av_freep(&bgra_[0]);
        sws_freeContext(scaler_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&decoder_);
        avformat_close_input(&input_);
    }
    Seeker(const Seeker&) = delete;
    Seeker& operator=(const Seeker&) = delete;

    double openMilliseconds() const { return openMilliseconds_; }

    // Shows the frame at `frameIndex`. With `dropNonReference`, frames before it that no other
    // frame refers to are not decoded, as the editor's player does in an exact seek.
    Seek seek(std::int64_t frameIndex, bool dropNonReference) {
        const std::int64_t target = av_rescale_q(frameIndex, AVRational{1, rate}, timeBase_);
        const bench::Clock::time_point start = bench::Clock::now();
        check(av_seek_frame(input_, index_, target, AVSEEK_FLAG_BACKWARD), "cannot seek");
        avcodec_flush_buffers(decoder_);
        Seek result;
        bool draining = false;
        bool shown = false;
        for (;;) {
            const int rc = avcodec_receive_frame(decoder_, frame_);
            if (rc >= 0) {
                ++result.framesDecoded;
                const std::int64_t pts = frame_->best_effort_timestamp != AV_NOPTS_VALUE
                                             ? frame_->best_effort_timestamp
                                             : frame_->pts;
                if (pts >= target) {
                    result.exact = pts == target;
                    show();
                    shown = true;
                    break;
                }
                av_frame_unref(frame_);
                continue;
            }
            if (rc == AVERROR_EOF) break;
            if (rc != AVERROR(EAGAIN)) check(rc, "cannot decode");
            if (draining) break;
            const int read = av_read_frame(input_, packet_);
            if (read == AVERROR_EOF) {
                draining = true;
                check(avcodec_send_packet(decoder_, nullptr), "cannot decode");
                continue;
            }
            check(read, "cannot read");
            if (packet_->stream_index == index_) {
                decoder_->skip_frame =
                    dropNonReference && packet_->pts < target ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                check(avcodec_send_packet(decoder_, packet_), "cannot decode");
            }
            av_packet_unref(packet_);
        }
        av_frame_unref(frame_);
        result.milliseconds = bench::secondsSince(start) * 1000;
        if (shown) {
            std::uint64_t hash = 1469598103934665603u;
            for (int y = 0; y < height; y += 7)
                for (int x = 0; x < width * 4; x += 3)
                    hash =
                        (hash ^ bgra_[0][static_cast<std::ptrdiff_t>(y) * stride_[0] + x]) * 1099511628211u;
            result.hash = hash;
        }
        return result;
    }

private:
    // The frame as the compositor takes it.
    void show() {
        scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                       static_cast<AVPixelFormat>(frame_->format), width, height,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler_) throw std::runtime_error("cannot convert to BGRA");
        sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, bgra_, stride_);
    }

    AVFormatContext* input_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::uint8_t* bgra_[4] = {};
    int stride_[4] = {};
    int index_ = -1;
    AVRational timeBase_{1, 1};
    double openMilliseconds_ = 0;
};

template <typename T> T percentile(std::vector<T> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    file >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int seeks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 8;
    const std::int64_t frames = std::int64_t{minutes} * 60 * rate;
    cpu_set_t cpus;
    sched_getaffinity(0, sizeof cpus, &cpus);

    const fs::path cache = fs::canonical("/proc/self/exe").parent_path() / "TakeSeekBench-cache";
    fs::create_directories(cache);
    const std::string stem = std::to_string(width) + "x" + std::to_string(height) + "-" +
                             std::to_string(rate) + "fps-" + std::to_string(minutes) + "min-v" +
                             std::to_string(cacheVersion);
    const fs::path recorderTake = cache / ("recorder-" + stem + ".mov");
    const fs::path defaultTake = cache / ("default-" + stem + ".mov");
    try {
        writeTakes(recorderTake, defaultTake, frames);

        struct Take {
            const char* name;
            fs::path path;
            KeyframeLayout layout;
            std::unique_ptr<Seeker> seeker;
            std::vector<Seek> seeks[2]; // every frame decoded; non-reference frames dropped
        };
        Take takes[] = {{"recorder (1 s)", recorderTake, {}, nullptr, {}},
                        {"encoder default", defaultTake, {}, nullptr, {}}};
        // Reading every packet also brings the file into memory.
        for (Take& take : takes) {
            take.layout = keyframeLayout(take.path);
            if (take.layout.packets != frames)
                throw std::runtime_error(take.path.string() + " holds " +
                                         std::to_string(take.layout.packets) + " frames, not " +
                                         std::to_string(frames) + ": delete it");
            take.seeker = std::make_unique<Seeker>(take.path, threads);
            take.seeker->seek(frames / 2, false); // starts the decoder's threads
        }

        std::mt19937 random(25);
        std::uniform_int_distribution<std::int64_t> pick(0, frames - 1);
        const std::string loadBefore = loadAverage();
        for (int i = 0; i < seeks; ++i) {
            const std::int64_t target = pick(random);
            for (Take& take : takes)
                for (int drop = 0; drop < 2; ++drop)
                    take.seeks[drop].push_back(take.seeker->seek(target, drop == 1));
        }
        const std::string loadAfter = loadAverage();

        std::printf("exact seeks to %d random frames of a %d min %d x %d, %d fps take (H.264 superfast, "
                    "fragmented QuickTime), %d decoder threads, %d cores, file open and in memory\n",
                    seeks, minutes, width, height, rate, threads, CPU_COUNT(&cpus));
        std::printf("load average before: %s, after: %s\n\n", loadBefore.c_str(), loadAfter.c_str());
        std::printf("%-16s %10s %12s %12s %9s %10s\n", "take", "keyframes", "gap (frames)", "on whole s",
                    "Mbit/s", "open ms");
        for (const Take& take : takes) {
            char gaps[32];
            std::snprintf(gaps, sizeof gaps, "%lld-%lld", static_cast<long long>(take.layout.shortest),
                          static_cast<long long>(take.layout.longest));
            std::printf("%-16s %10lld %12s %12s %9.2f %10.0f\n", take.name,
                        static_cast<long long>(take.layout.keyframes), gaps,
                        take.layout.onWholeSeconds ? "yes" : "no",
                        static_cast<double>(fs::file_size(take.path)) * 8 / 1e6 / (minutes * 60.0),
                        take.seeker->openMilliseconds());
        }
        const char* modes[] = {"every frame decoded", "non-reference dropped"};
        std::printf("\n%-16s %-22s %6s %22s %22s\n", "take", "frames before target", "exact",
                    "seek ms med/p90/max", "decoded med/p90/max");
        double summary[2][2][2] = {}; // take, mode, median / max
        for (std::size_t t = 0; t < 2; ++t)
            for (int drop = 0; drop < 2; ++drop) {
                std::vector<double> ms;
                std::vector<int> decoded;
                int exact = 0;
                for (std::size_t i = 0; i < takes[t].seeks[drop].size(); ++i) {
                    const Seek& s = takes[t].seeks[drop][i];
                    ms.push_back(s.milliseconds);
                    decoded.push_back(s.framesDecoded);
                    // Dropping frames must not change the picture.
                    exact += s.exact && s.hash == takes[t].seeks[0][i].hash ? 1 : 0;
                }
                summary[t][drop][0] = percentile(ms, 0.5);
                summary[t][drop][1] = percentile(ms, 1.0);
                std::printf("%-16s %-22s %3d/%-2d %6.1f %6.1f %7.1f %6d %6d %7d\n", takes[t].name,
                            modes[drop], exact, seeks, percentile(ms, 0.5), percentile(ms, 0.9),
                            percentile(ms, 1.0), percentile(decoded, 0.5), percentile(decoded, 0.9),
                            percentile(decoded, 1.0));
            }
        std::printf("\n");
        for (int drop = 0; drop < 2; ++drop) {
            const double median = summary[0][drop][0], worst = summary[0][drop][1];
            std::printf(
                "%s: recorder's take at %.2fx the default's median, %.2fx its max; goal (median <= 60 "
                "ms, max <= 120 ms on 8 cores) %s\n",
                modes[drop], median / summary[1][drop][0], worst / summary[1][drop][1],
                median <= 60 && worst <= 120 ? "met" : "not met");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "TakeSeekBench: %s\n", error.what());
        return 1;
    }
    return 0;
}
