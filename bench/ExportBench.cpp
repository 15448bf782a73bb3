// Wall time of exporting a 10 s 1920 x 1080, 60 fps recording with a zoom, a pointer and captions
// through the H.264 preset, beside the `ffmpeg` tool transcoding the same file to the same size and
// rate with the same encoder settings in the same run. Prints the ratio (ours / tool; the goal is at
// most 1.15) and the export's speed as a multiple of real time.
//
// Usage: ExportBench [--seconds N] [--runs N]

#include "BenchSupport.hpp"
#include "export/ExportOutput.hpp"
#include "export/Exporter.hpp"
#include "media/MovieWriter.hpp"
#include "model/Project.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace ostraline;
using Clock = std::chrono::steady_clock;

namespace {

// Pointer moving in loops, a click every two seconds.
std::vector<InputEvent> telemetry(double seconds) {
    std::vector<InputEvent> events;
    // The loop takes 120 samples a second and includes both ends, so 10 s gives 1201 moves, from t
    // = 0 to t = 10.
    for (int i = 0; i <= static_cast<int>(seconds * 120); ++i) {
        const double t = i / 120.0;
        events.push_back(
            {t, InputEvent::Kind::move, {960 + 500 * std::cos(t), 540 + 300 * std::sin(1.3 * t)}});
        // True at i = 120, 360, 600 and so on, that is at 1 s, 3 s, 5 s: five clicks in 10 s, none
        // at the very start.
        if (i % 240 == 120) {
            // The last event is the move just added, so the press lands exactly on the pointer's
            // path. The release then copies the press, which keeps both ends of a click at one
            // point although the pointer moves on in between.
            events.push_back({t, InputEvent::Kind::down, events.back().location});
            events.push_back({t + 0.08, InputEvent::Kind::up, events.back().location});
        }
    }
    // A release is appended 0.08 s ahead of its turn: the one at 1.08 s stands before the moves
    // for i = 121 to 129, which run up to 1.075 s. Sorting puts the times in order, and the stable
    // sort keeps the move before the press that shares its time.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.time < b.time; });
    return events;
}

// Builds a made-up transcript that covers the whole recording, so captions are present from the
// first word at 0 s until just before the end.
CaptionTrack captions(double seconds) {
    const char* words[] = {"Open", "the", "settings", "panel,", "then", "choose", "the", "export", "preset."};
    std::vector<CaptionTrack::Word> spoken;
    // A word starts every 0.4 s and lasts 0.35 s, which leaves a gap of 0.05 s. Only words that
    // end before the recording does are added: for 10 s the last is i = 24, from 9.6 s to 9.95 s,
    // so 25 words. The nine words repeat every 3.6 s.
    for (int i = 0; i * 0.4 + 0.35 < seconds; ++i)
        spoken.emplace_back(words[i % 9], i * 0.4, i * 0.4 + 0.35, 0.9);
    return CaptionTrack(
        CaptionTrack::cuesFrom(spoken, 6, 0.8),
        CaptionStyle("DejaVu Sans", 0.06, true, CaptionStyle::Position::bottom, "#FFFFFF", "#FFD400", 0.6),
        true);
}

Project makeProject(const std::filesystem::path& movie, double seconds,
                    const std::vector<InputEvent>& events) {
    // The size, rate and length repeat what main asks ffmpeg to generate; change them in both
    // places, or the project no longer describes its movie.
    Recording recording(Url::fromFilePath(movie), {1920, 1080}, 60, seconds, events);
    // The second time grows with the recording (7 for 10 s), while the first stays at 1.5.
    CameraTrack camera(
        {ZoomBeat(Uuid(), 1.5, seconds * 0.7, {0.3, 0.4}, 2.0, 0.6, 0.6, Easing::easeInOut, false)},
        CameraTrack::Style::dynamic);
    AudioSettings audio = Project::standardAudio();
    // The tool copies the audio, so do we.
    audio.enhanceVoice = false;
    audio.ducking = 0;
    audio.normalize = false;
    return Project(Uuid(), "Bench", std::move(recording), Canvas{}, std::move(camera),
                   Project::standardCursor(), captions(seconds), audio, std::nullopt, {});
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int runs = 1;
    // Arguments are read in pairs of option and value. An unknown option ends the program here,
    // before the work directory exists, so there is nothing to clean up.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }

    // Everything the benchmark writes goes into this one directory, so a single removal at the end
    // clears it.
    const std::filesystem::path work = bench::makeWorkDirectory("/tmp/ostraline-export-bench-XXXXXX");
    if (work.empty()) return 1;
    int status = 0;
    // Errors are caught inside main so that the removal below also runs after a failed tool or
    // export.
    try {
        const std::filesystem::path source = work / "take.mov";
        const std::string duration = std::to_string(seconds);
        // The source is a moving test pattern with a 440 Hz tone. Making it is not part of either
        // measured time, so the fastest preset serves here.
        bench::runTool({"ffmpeg",
                        "-hide_banner",
                        "-loglevel",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        "testsrc2=size=1920x1080:rate=60:duration=" + duration,
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=frequency=440:sample_rate=48000:duration=" + duration,
                        "-c:v",
                        "libx264",
                        "-preset",
                        "ultrafast",
                        "-pix_fmt",
                        "yuv420p",
                        "-c:a",
                        "aac",
                        source.string()});

        const ExportPreset& preset = ExportPreset::standard720p();
        const int width = static_cast<int>(preset.size.width);
        const int height = static_cast<int>(preset.size.height);
        // One list feeds both the project's recording and the export call, so the two see the same
        // pointer and clicks.
        const std::vector<InputEvent> events = telemetry(seconds);
        const Project project = makeProject(source, seconds, events);

        // The filter brings the source to the preset's size and rate, the same reduction the
        // export has to make. The order matters: ffmpeg applies options to the next file named, so
        // the encoder arguments come after the input and the output path comes last.
        std::vector<std::string> tool = {"ffmpeg",
                                         "-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-y",
                                         "-i",
                                         source.string(),
                                         "-vf",
                                         "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                                             ",fps=" + std::to_string(static_cast<int>(preset.frameRate)),
                                         "-c:a",
                                         "copy"};
        // Derived from the same preset as the export, so that the ratio compares the two pipelines
        // and not two encoder setups.
        const auto encoder = MovieWriter::toolArguments(exporting::videoSettings(preset));
        tool.insert(tool.end(), encoder.begin(), encoder.end());
        tool.push_back((work / "tool.mp4").string());

        std::printf("source: %.0f s of 1920x1080 at 60 fps with a zoom, a pointer and captions\n", seconds);
        std::printf("preset: %s (%dx%d, %.0f fps); the tool runs:", preset.name.c_str(), width, height,
                    preset.frameRate);
        for (const std::string& argument : encoder)
            std::printf(" %s", argument.c_str());
        std::printf("\n\n%4s %10s %10s %7s %12s   %s\n", "run", "ours s", "tool s", "ratio", "× real time",
                    "processor s: ours tool");
        for (int run = 1; run <= runs; ++run) {
            // Overwritten by each progress report, so it ends as the last count reported, or 0 if
            // none came.
            std::int64_t frames = 0;
            // Processor time counts up over the life of the process, so each run needs its own
            // starting value. The children's figure already holds the generation of the source
            // and, from the second run on, earlier tool runs; a child is added once it has ended
            // and been waited for.
            const double processorBefore = bench::processorSeconds(RUSAGE_SELF);
            const double toolProcessorBefore = bench::processorSeconds(RUSAGE_CHILDREN);
            const Clock::time_point start = Clock::now();
            Exporter().exportProject(
                project, events, preset, Url::fromFilePath(work / "ours.mp4"),
                [&](const Exporter::Progress& progress) { frames = progress.completedFrames; });
            const double ours = bench::secondsSince(start);
            const double oursProcessor = bench::processorSeconds(RUSAGE_SELF) - processorBefore;
            const double toolSeconds = bench::runTool(tool);
            const double toolProcessor = bench::processorSeconds(RUSAGE_CHILDREN) - toolProcessorBefore;
            // With 10 s of video, 4.6 s for the export and 4.0 s for the tool print a ratio of
            // 1.15x and a speed of 2.17x. A lower ratio is better, a higher speed is better.
            std::printf("%4d %10.2f %10.2f %6.2fx %11.2fx   %.1f %.1f   (%lld frames)\n", run, ours,
                        toolSeconds, ours / toolSeconds, seconds / ours, oursProcessor, toolProcessor,
                        static_cast<long long>(frames));
            // Shows each row as soon as its run ends, even when the output goes to a pipe or a
            // file.
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    // With an error code the removal reports a failure instead of throwing, so leftover files do
    // not change the exit status.
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return status;
}
