// Frames per second of the export's pixel path (decode to BGRA, upload to a texture, one full-screen
// draw, readback to BGRA, encode) at 1920 x 1080 and 3840 x 2160, beside the `ffmpeg` tool
// transcoding the same file with the same encoder settings in the same run. The ratio (ours / tool)
// holds across machines; the stage times show where a frame's time goes.
//
// Usage: PipelineThroughput [--frames N] [--preset NAME] [--codec h264|hevc|prores4444]

#include "BenchSupport.hpp"
#include "gpu/FullScreenTriangle.hpp"
#include "gpu/GpuContext.hpp"
#include "gpu/GpuTexture.hpp"
#include "gpu/RenderTarget.hpp"
#include "gpu/ShaderProgram.hpp"
#include "media/MediaAsset.hpp"
#include "media/MovieWriter.hpp"
#include "media/VideoFrameReader.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace ostraline;
using Clock = std::chrono::steady_clock;

namespace {

// Sums in seconds over a whole run, not per frame; main divides them. The four stages add up to
// slightly less than the total, which also covers the loop's own overhead.
struct StageTimes {
    double decode = 0;
    double upload = 0;
    double drawAndReadback = 0;
    double encode = 0;
    double total = 0;
    int frames = 0;
};

// Transcodes the source once through the GPU and returns where the time went. Context, shaders,
// buffers and writer are set up before the clock starts, so the total holds just the frame loop
// and the finishing of the file.
StageTimes runPipeline(const std::filesystem::path& source, const std::filesystem::path& output,
                       const VideoSettings& baseSettings) {
    GpuContext context;
    // Declared ahead of the GL objects below: they need a current context when created, and as
    // locals are destroyed in reverse order, they also go before the scope and the context do.
    GpuContext::CurrentScope current(context);

    VideoFrameReader reader(source);
    const int width = reader.width();
    const int height = reader.height();
    ShaderProgram program(bench::blitVertexSource, bench::blitFragmentSource);
    // Unit 0 here must match the unit the texture is bound to in the loop.
    program.setSampler("source", 0);
    FullScreenTriangle triangle;
    GpuTexture texture(width, height);
    RenderTarget target(width, height);

    // The caller's codec and speed preset are kept, while size, time base and rate come from the
    // source. With the reader's time base, each frame's presentation time can go to the writer as
    // it is.
    VideoSettings settings = baseSettings;
    settings.width = width;
    settings.height = height;
    settings.timeBase = reader.timeBase();
    settings.frameRate = reader.track().frameRate;
    MovieWriter writer(output, ContainerFormat::quickTime);
    const MovieWriter::TrackId track = writer.addVideoTrack(settings);
    writer.start();
    // One buffer serves the whole run; each readback overwrites the frame before it.
    VideoFrame outputFrame = VideoFrame::allocate(width, height);
    // Counted by stride and not by width times 4, since rows may be padded. The same stride goes
    // to the readback so that it finds the start of each row.
    const std::size_t outputBytes =
        static_cast<std::size_t>(outputFrame.stride()) * static_cast<std::size_t>(height);

    StageTimes times;
    const Clock::time_point start = Clock::now();
    for (;;) {
        Clock::time_point stage = Clock::now();
        std::optional<VideoFrame> frame = reader.next();
        // Added before the check for the end, so the last call, which yields no frame, counts as
        // decoding too.
        times.decode += bench::secondsSince(stage);
        if (!frame) break;

        stage = Clock::now();
        const std::size_t inputBytes =
            static_cast<std::size_t>(frame->stride()) * static_cast<std::size_t>(height);
        texture.upload({frame->data(), inputBytes}, static_cast<std::size_t>(frame->stride()));
        times.upload += bench::secondsSince(stage);

        // Draw and readback are timed as one stage because OpenGL may merely queue a draw and
        // return; timed alone, the draw could look almost free and its cost would show up in the
        // readback.
        stage = Clock::now();
        texture.bind(0);
        target.bind();
        program.use();
        triangle.draw();
        target.readBgra({outputFrame.data(), outputBytes}, static_cast<std::size_t>(outputFrame.stride()));
        times.drawAndReadback += bench::secondsSince(stage);

        stage = Clock::now();
        writer.appendVideo(track, outputFrame.view(), frame->presentationTime());
        times.encode += bench::secondsSince(stage);
        ++times.frames;
    }
    // An encoder can hold frames back until it is told to finish, so this time belongs to encoding
    // and to the total. Without it the frame rate would come out too high.
    const Clock::time_point stage = Clock::now();
    writer.finish();
    times.encode += bench::secondsSince(stage);
    times.total = bench::secondsSince(start);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    int frames = 0; // 0: per size below
    VideoSettings settings;
    settings.speedPreset = "veryfast";
    std::string codecName = "h264";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--frames")
            frames = std::atoi(argv[i + 1]);
        else if (option == "--preset")
            settings.speedPreset = argv[i + 1];
        else if (option == "--codec")
            codecName = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (codecName == "hevc")
        settings.codec = VideoCodec::hevc;
    else if (codecName == "prores4444")
        settings.codec = VideoCodec::prores4444;
    else
        settings.codec = VideoCodec::h264;

    const std::filesystem::path work = bench::makeWorkDirectory("/tmp/ostraline-bench-XXXXXX");
    if (work.empty()) return 1;
    int status = 0;
    try {
        {
            // This context exists just to name the renderer the figures belong to. The block
            // destroys it before runPipeline creates its own.
            GpuContext context;
            std::printf("GL renderer: %s\n", context.renderer().c_str());
        }
        std::printf("encoder: %s, preset %s; the tool runs:", codecName.c_str(),
                    settings.speedPreset.c_str());
        for (const std::string& argument : MovieWriter::toolArguments(settings))
            std::printf(" %s", argument.c_str());
        std::printf("\n\n%-10s %6s %10s %10s %7s   %s\n", "size", "frames", "ours fps", "tool fps", "ratio",
                    "ms per frame: decode upload draw+readback encode");

        struct Size {
            int width;
            int height;
            int frames;
        };
        // The larger size has four times the pixels, so by default it gets half the frames: 60
        // instead of 120, or 2 s of video instead of 4 s.
        for (const Size size : {Size{1920, 1080, 120}, Size{3840, 2160, 60}}) {
            // Zero, a negative number or text that atoi reads as 0 falls back to the default for
            // the size; a positive count applies to both sizes.
            const int count = frames > 0 ? frames : size.frames;
            // Part of each file name, so the files of the two sizes stay apart in the shared
            // directory.
            const std::string dimensions = std::to_string(size.width) + "x" + std::to_string(size.height);
            const std::filesystem::path source = work / ("source-" + dimensions + ".mov");
            // A moving test pattern, 30 frames a second, as a recording would arrive.
            bench::runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=" + dimensions + ":rate=30", "-frames:v", std::to_string(count),
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                            source.string()});

            const StageTimes ours = runPipeline(source, work / ("ours-" + dimensions + ".mov"), settings);

            // No scale or rate filter is given, so the tool keeps the source's size and rate, as
            // runPipeline does. Both write video only.
            std::vector<std::string> tool = {"ffmpeg", "-hide_banner", "-loglevel",     "error",
                                             "-y",     "-i",           source.string(), "-an"};
            for (const std::string& argument : MovieWriter::toolArguments(settings))
                tool.push_back(argument);
            tool.push_back((work / ("tool-" + dimensions + ".mov")).string());
            const double toolSeconds = bench::runTool(tool);

            const double oursFps = ours.frames / ours.total;
            // The tool's rate rests on the number of frames requested for the source, ours on the
            // frames actually passed through the loop.
            const double toolFps = count / toolSeconds;
            // Turns a stage's sum of seconds into milliseconds per frame: 0.6 s of decoding over
            // 120 frames gives 5.0. The lower bound of 1 avoids a division by zero when no frame
            // was decoded.
            const double perFrame = 1000.0 / std::max(ours.frames, 1);
            // The ratio divides frame rates, so above 1 means ours is faster: 120 frames in 2 s
            // against 1.5 s is 60 against 80 fps, printed as 0.75x.
            std::printf("%-10s %6d %10.1f %10.1f %6.2fx   %.1f %.1f %.1f %.1f\n", dimensions.c_str(),
                        ours.frames, oursFps, toolFps, oursFps / toolFps, ours.decode * perFrame,
                        ours.upload * perFrame, ours.drawAndReadback * perFrame, ours.encode * perFrame);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        // Rows already printed stay valid; the failure shows in the exit status, and the work
        // directory is still removed below.
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return status;
}
