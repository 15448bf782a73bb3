// Renders the audio mix of a 10-minute two-track recording (system audio and microphone, AAC, with
// a small video track) with the standard audio settings, a few cuts and click sounds, and prints it
// as a multiple of real time beside the same mix worked out one step after another, several times
// over, and checks that both wrote the same file. Then the parts it is made of: decoding the voice
// (the waveform), the signal processing alone, and AAC encoding alone. Peak memory is that of one
// render of each path, each in a process of its own. The machine's load average is printed at the
// start and the end, since the figures depend on the cores left free.
//
//   AudioMixBench [minutes] [rounds]      (default 10 minutes, 3 rounds)

#include "BenchSupport.hpp"
#include "audio/AudioRenderer.hpp"
#include "audio/Biquad.hpp"
#include "audio/DSP.hpp"
#include "model/AudioSettings.hpp"
#include "model/Project.hpp"
#include "model/TimeMap.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

using namespace ostraline;

namespace {

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The new-project settings, with click sounds on so that every stage runs, a 2 s cut every minute
// and a click every 1.7 s.
struct Job {
    AudioSettings settings = Project::standardAudio();
    TimeMap trim = TimeMap::identity(0);
    std::vector<double> clicks;

    explicit Job(double length) {
        settings.clickSounds = true;
        std::vector<TimeRange> cuts;
        for (double t = 30; t + 2 < length; t += 60) {
            cuts.push_back({t, t + 2});
        }
        trim = TimeMap(cuts, length);
        for (double t = 0.5; t < trim.outputDuration(); t += 1.7) {
            clicks.push_back(t);
        }
    }
};

// The peak memory of one render by a copy of this program, each path in a process of its own so
// that neither inherits the other's heap.
double peakOfOwnProcess(const char* path, double length, const std::filesystem::path& movie,
                        const std::filesystem::path& out) {
    const pid_t pid = bench::startProgram(
        {"/proc/self/exe", "--peak-of", path, std::to_string(length), movie.string(), out.string()});
    if (pid <= 0) return 0;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) != pid) {
        if (errno != EINTR) return 0;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? static_cast<double>(usage.ru_maxrss) / 1024 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--peak-of") {
        const Job job(std::atof(argv[3]));
        const AudioRenderer renderer;
        if (std::string(argv[2]) == "serial") {
            renderer.renderSerially(argv[4], job.settings, job.clicks, job.trim, argv[5]);
        } else {
            renderer.render(argv[4], job.settings, job.clicks, job.trim, argv[5]);
        }
        return 0;
    }
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const double length = minutes * 60;
    const std::filesystem::path dir = bench::makeWorkDirectory(
        (std::filesystem::temp_directory_path() / "ostraline-audiobench-XXXXXX").string());
    if (dir.empty()) return 1;
    const auto movie = dir / "take.mov";
    const auto mix = dir / "mix.m4a";
    const auto serialMix = dir / "serial.m4a";
    const std::string d = std::to_string(length);

    // System audio: quiet noise with a slow swell. Voice: noise bursts, on for about 2 s of every 3.
    std::printf("making a %.0f-minute two-track recording...\n", minutes);
    const bool made =
        bench::runProgram({"ffmpeg",
                           "-nostdin",
                           "-v",
                           "error",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           "color=c=gray:size=320x180:rate=5:duration=" + d,
                           "-f",
                           "lavfi",
                           "-i",
                           "anoisesrc=sample_rate=48000:color=pink:amplitude=0.2:duration=" + d,
                           "-f",
                           "lavfi",
                           "-i",
                           "anoisesrc=sample_rate=48000:color=brown:amplitude=0.5:seed=7:duration=" + d,
                           "-filter_complex",
                           "[1:a]volume='0.6+0.4*sin(2*PI*t/7)':eval=frame[s];"
                           "[2:a]volume='lt(mod(t\\,3)\\,2)':eval=frame[v]",
                           "-map",
                           "0:v",
                           "-map",
                           "[s]",
                           "-map",
                           "[v]",
                           "-c:v",
                           "libx264",
                           "-preset",
                           "ultrafast",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "128k",
                           movie.string()}) == 0;
    if (!made) {
        std::fprintf(stderr, "ffmpeg could not make the recording\n");
        return 1;
    }

    const Job job(length);
    const auto& [settings, trim, clicks] = job;

    // Measured first: a program started from this one begins with this one's peak as its own.
    const double mixPeak = peakOfOwnProcess("mix", length, movie, mix);
    const double serialPeak = peakOfOwnProcess("serial", length, movie, serialMix);

    const AudioRenderer renderer;
    std::printf("load average:   %s\n", loadAverage().c_str());
    std::vector<double> mixTimes, serialTimes;
    AudioRenderer::Result result;
    bool identical = true;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        double processor = bench::processorSeconds();
        result = renderer.render(movie, settings, clicks, trim, mix);
        mixTimes.push_back(bench::secondsSince(start));
        const double mixProcessor = bench::processorSeconds() - processor;
        start = std::chrono::steady_clock::now();
        processor = bench::processorSeconds();
        const auto serialResult = renderer.renderSerially(movie, settings, clicks, trim, serialMix);
        serialTimes.push_back(bench::secondsSince(start));
        const double serialProcessor = bench::processorSeconds() - processor;
        identical = identical && serialResult == AudioRenderer::Result{serialMix, result.duration} &&
                    contents(mix) == contents(serialMix);
        std::printf(
            "round %d:        mix %6.3f s %7.1fx (%.1f s of processor)   serial %6.3f s %7.1fx (%.1f s)   "
            "(load %s)\n",
            round + 1, mixTimes.back(), length / mixTimes.back(), mixProcessor, serialTimes.back(),
            length / serialTimes.back(), serialProcessor, loadAverage().c_str());
    }
    const double renderTime = median(mixTimes);
    const double serialTime = median(serialTimes);
    std::printf("mix:            %8.3f s  %7.1fx real time  (median of %d; %.1f s of output, goal >= 300x)\n",
                renderTime, length / renderTime, rounds, result.duration);
    std::printf("serial path:    %8.3f s  %7.1fx real time  (median of %d)\n", serialTime,
                length / serialTime, rounds);
    std::printf("output:         %s\n", identical ? "identical files" : "DIFFERENT FILES");
    std::printf("peak memory:    %8.1f MB  (serial path %.1f MB; %.1f MB of 32-bit samples per track)\n",
                mixPeak, serialPeak, length * AudioRenderer::sampleRate * 4 / 1e6);

    auto start = std::chrono::steady_clock::now();
    const auto levels = renderer.waveform(movie, 600, trim);
    const double decodeTime = bench::secondsSince(start);
    std::printf("decode (voice): %8.3f s  %7.1fx real time  (%zu waveform levels)\n", decodeTime,
                length / decodeTime, levels.size());

    // The signal processing of the chain on buffers of the same length, without files.
    std::vector<float> voice(static_cast<std::size_t>(length * AudioRenderer::sampleRate));
    std::vector<float> system(voice.size());
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < voice.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        voice[i] = std::fmod(static_cast<double>(i) / 48000, 3) < 2 ? noise : noise * 0.01f;
        system[i] = noise * 0.2f;
    }
    start = std::chrono::steady_clock::now();
    Biquad::highPass(85, 0.707, 48000).process(voice);
    DSP::denoise(voice, 0.4, 48000);
    Biquad::peaking(3000, 0.9, 2.4, 48000).process(voice);
    DSP::compress(voice, 0.4, 48000);
    const auto gains = DSP::duckingGains(voice, 0.6, 48000);
    for (std::size_t i = 0; i < voice.size(); ++i) {
        system[i] = system[i] * gains[i] + voice[i];
    }
    auto trimmed = AudioRenderer::applyTrim(trim, system, 48000);
    const auto tick = DSP::clickTrack(clicks, static_cast<std::int64_t>(trimmed.size()), 48000, 0.35);
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        trimmed[i] += tick[i];
    }
    DSP::normalize(trimmed, 0.89f, 20);
    const double dspTime = bench::secondsSince(start);
    std::printf("DSP only:       %8.3f s  %7.1fx real time\n", dspTime, length / dspTime);

    start = std::chrono::steady_clock::now();
    renderer.write(trimmed, mix);
    const double writeTime = bench::secondsSince(start);
    std::printf("AAC write only: %8.3f s  %7.1fx real time\n", writeTime,
                static_cast<double>(trimmed.size()) / 48000 / writeTime);

    std::printf("load average:   %s\n", loadAverage().c_str());

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return identical ? 0 : 1;
}
