// Whether the take's video encoder keeps up with a 1920 x 1080, 60 fps recording: encodes desktop-
// like BGRA frames (a still background, a moving window, a scrolling text area) into a QuickTime
// movie with libx265 and libx264 at several speed presets, paced in real time at 60 fps through a
// queue of the recorder's depth, and prints for each the frames that found the queue full (the
// recorder drops them), the encoder's speed as a multiple of real time, CPU time per second,
// the core-seconds one second of video costs (what decides whether 8 cores can suffice, whatever
// else runs) and the file's bit rate. Run it on the cores the recorder gets, e.g. `taskset -c 0-7`.
//
//   TakeEncoderBench [seconds]      (default 10)

#include "media/MovieWriter.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace ostraline;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int rate = 60;

std::int64_t now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A desktop: flat panels, a block of "text" that scrolls one line every frame, a window that
// moves across.
struct Desktop {
    std::vector<std::uint8_t> background;
    std::vector<std::uint8_t> text;
    std::vector<std::uint8_t> frame;

    Desktop()
        : background(width * height * 4)
        , text(900 * 2000 * 4)
        , frame(width * height * 4) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &background[(static_cast<std::size_t>(y) * width + x) * 4];
                const bool bar = y < 32;
                p[0] = bar ? 40 : static_cast<std::uint8_t>(180 + x * 40 / width);
                p[1] = bar ? 40 : static_cast<std::uint8_t>(150 + y * 40 / height);
                p[2] = bar ? 40 : 120;
                p[3] = 255;
            }
        std::mt19937 random(7);
        for (int y = 0; y < 2000; ++y)
            for (int x = 0; x < 900; ++x) {
                const bool ink = (y % 20) < 12 && (x / 7 + y / 20) % 9 != 0 && random() % 3 == 0;
                std::uint8_t* p = &text[(static_cast<std::size_t>(y) * 900 + x) * 4];
                p[0] = p[1] = p[2] = ink ? 30 : 250;
                p[3] = 255;
            }
    }

    const std::uint8_t* render(int index) {
        frame = background;
        const int scroll = (index * 3) % 1000;
        for (int y = 0; y < 800; ++y)
            std::copy_n(&text[(static_cast<std::size_t>(y + scroll) * 900) * 4], 900 * 4,
                        &frame[(static_cast<std::size_t>(y + 100) * width + 100) * 4]);
        const int wx = 1000 + (index * 4) % 700, wy = 200 + (index * 2) % 500;
        for (int y = wy; y < wy + 300; ++y)
            for (int x = wx; x < wx + 400; ++x) {
                std::uint8_t* p = &frame[(static_cast<std::size_t>(y) * width + x) * 4];
                p[0] = static_cast<std::uint8_t>(x - wx);
                p[1] = 90;
                p[2] = static_cast<std::uint8_t>(y - wy);
            }
        return frame.data();
    }
};

struct Outcome {
    std::int64_t frames = 0;
    std::int64_t busy = 0;
    double speed = 0;
    double cpuPerSecond = 0;
    double cpuPerVideoSecond = 0; // core-seconds to encode one second of video: load-independent
    double megabitsPerSecond = 0;
};

Outcome run(VideoCodec codec, const std::string& preset, int seconds, Desktop& desktop,
            const std::filesystem::path& path) {
    // Pre-rendered frames, so that drawing them costs nothing during the run.
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < rate; ++i) {
        const std::uint8_t* pixels = desktop.render(i);
        frames.emplace_back(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    }
    MovieWriter writer(path, ContainerFormat::quickTime);
    VideoSettings settings;
    settings.codec = codec;
    settings.speedPreset = preset;
    settings.width = width;
    settings.height = height;
    settings.timeBase = {1, rate};
    settings.frameRate = {rate, 1};
    const MovieWriter::TrackId track = writer.addVideoTrack(settings);
    writer.start();

    Outcome outcome;
    const std::int64_t interval = 1'000'000'000 / rate;
    const std::int64_t start = now();
    const double cpuStart = cpuSeconds();
    std::int64_t encodeTime = 0;
    // Frames wait in a queue of the recorder's depth; a tick that finds it full is a dropped frame.
    constexpr int queueDepth = 8;
    const std::int64_t ticks = std::int64_t{seconds} * rate;
    std::vector<std::int64_t> queue; // ticks of the frames waiting
    std::int64_t nextTick = 0;
    auto collect = [&] {
        const std::int64_t due = std::min(ticks, (now() - start) / interval + 1);
        for (; nextTick < due; ++nextTick) {
            if (static_cast<int>(queue.size()) < queueDepth)
                queue.push_back(nextTick);
            else
                ++outcome.busy;
        }
    };
    while (nextTick < ticks || !queue.empty()) {
        collect();
        if (queue.empty()) {
            while (now() < start + nextTick * interval) {
                timespec t{0, 200'000};
                nanosleep(&t, nullptr);
            }
            continue;
        }
        const std::int64_t tick = queue.front();
        queue.erase(queue.begin());
        const std::int64_t before = now();
        const auto& pixels = frames[static_cast<std::size_t>(tick % rate)];
        writer.appendVideo(track, BgraView{pixels.data(), width, height, width * 4},
                           MediaTime(tick, TimeBase{1, rate}));
        encodeTime += now() - before;
        ++outcome.frames;
    }
    writer.finish();
    const double elapsed = static_cast<double>(now() - start) / 1e9;
    outcome.speed = static_cast<double>(outcome.frames) / rate / (static_cast<double>(encodeTime) / 1e9);
    outcome.cpuPerSecond = (cpuSeconds() - cpuStart) / elapsed;
    outcome.cpuPerVideoSecond = (cpuSeconds() - cpuStart) / (static_cast<double>(outcome.frames) / rate);
    outcome.megabitsPerSecond = static_cast<double>(std::filesystem::file_size(path)) * 8 / 1e6 / seconds;
    return outcome;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    cpu_set_t cpus;
    sched_getaffinity(0, sizeof cpus, &cpus);
    std::printf("take encoder at %d x %d, %d fps, %d s paced in real time, %d cores\n", width, height, rate,
                seconds, CPU_COUNT(&cpus));
    std::printf("%-6s %-10s %8s %8s %8s %9s %14s %8s\n", "codec", "preset", "frames", "dropped", "speed",
                "cpu s/s", "cpu s/video s", "Mbit/s");
    Desktop desktop;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "take-encoder-bench.mov";
    const std::pair<VideoCodec, const char*> runs[] = {
        {VideoCodec::hevc, "ultrafast"}, {VideoCodec::hevc, "superfast"}, {VideoCodec::hevc, "veryfast"},
        {VideoCodec::h264, "ultrafast"}, {VideoCodec::h264, "superfast"}, {VideoCodec::h264, "veryfast"},
        {VideoCodec::h264, "faster"},
    };
    for (const auto& [codec, preset] : runs) {
        const Outcome o = run(codec, preset, seconds, desktop, path);
        std::printf("%-6s %-10s %8lld %8lld %7.2fx %9.2f %14.2f %8.1f\n",
                    codec == VideoCodec::hevc ? "hevc" : "h264", preset, static_cast<long long>(o.frames),
                    static_cast<long long>(o.busy), o.speed, o.cpuPerSecond, o.cpuPerVideoSecond,
                    o.megabitsPerSecond);
        std::fflush(stdout);
    }
    std::filesystem::remove(path);
    return 0;
}
