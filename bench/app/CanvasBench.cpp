// The preview canvas while a take plays (1920 × 1080, 60 fps, as the recorder writes it) on a
// typical canvas (gradient, inset, corners, shadow, a zoom under way, the pointer with a ripple): the
// time of each refresh on the GUI thread (pulling the player's frame when one is due, compositing at
// the widget's size), median and 99th percentile, at 1280 × 720 and 1920 × 1080, and the refreshes
// per second the canvas reached. Beside it, in the same process, the compositor alone drawing the
// same frames from a still texture into a headless target of the same size: what the canvas adds to
// the compositor is the player's frame (also measured alone) and the window. Goal: the 99th percentile
// under 16.7 ms at 1280 × 720 on 8 cores, so that 60 refreshes a second hold.
//
// Runs on an X server: run it under /work/tools/with-services or on the desktop. llvmpipe uses
// LP_NUM_THREADS threads (8 unless set). Usage: CanvasBench [--seconds S]

#include "BenchSupport.hpp"
#include "compositor/FrameCompositor.hpp"
#include "editor/GpuCanvas.hpp"
#include "gpu/GpuContext.hpp"
#include "gpu/GpuTexture.hpp"
#include "gpu/RenderTarget.hpp"
#include "model/Project.hpp"
#include "session/PlaybackEngine.hpp"
#include "session/VideoFrameRenderer.hpp"
#include "trajectory/CursorSampler.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

using namespace ostraline;
using bench::Clock;

namespace {

constexpr int takeWidth = 1920;
constexpr int takeHeight = 1080;
constexpr double takeSeconds = 14;

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5))];
}

void pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// A moving picture with a running clock, as a screen recording changes, H.264 "superfast" with a
// keyframe a second.
std::filesystem::path makeTake(const std::filesystem::path& work) {
    const auto take = work / "take.mov";
    bench::runTool({"ffmpeg",
                    "-loglevel",
                    "error",
                    "-y",
                    "-f",
                    "lavfi",
                    "-i",
                    "testsrc2=s=" + std::to_string(takeWidth) + "x" + std::to_string(takeHeight) +
                        ":r=60:d=" + std::to_string(takeSeconds),
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=frequency=300:sample_rate=48000:duration=" + std::to_string(takeSeconds),
                    "-c:v",
                    "libx264",
                    "-preset",
                    "superfast",
                    "-g",
                    "60",
                    "-pix_fmt",
                    "yuv420p",
                    "-c:a",
                    "aac",
                    take.string()});
    return take;
}

// The pointer wanders over the screen and clicks every two seconds.
std::vector<InputEvent> telemetry() {
    std::vector<InputEvent> events;
    for (int i = 0; i < static_cast<int>(takeSeconds * 60); ++i) {
        const double t = i / 60.0;
        events.push_back(
            {t, InputEvent::Kind::move, {960 + 600 * std::sin(t * 0.7), 540 + 300 * std::cos(t * 0.9)}});
        if (i % 120 == 60) events.push_back({t, InputEvent::Kind::down, events.back().location});
    }
    return events;
}

Project typicalProject(const std::filesystem::path& take) {
    const std::vector<InputEvent> events = telemetry();
    Recording recording(Url::fromFilePath(take), {takeWidth, takeHeight}, 60, takeSeconds, events);
    Canvas canvas = Project::standardCanvas();
    canvas.background = Background::linearGradient("#3A1C71", "#FFAF7B", 30);
    canvas.inset = 0.08;
    canvas.cornerRadius = 14;
    canvas.shadow = Shadow{30, 0.5, {0, 10}};
    std::vector<ZoomBeat> beats;
    for (double start = 0.5; start < takeSeconds; start += 3)
        beats.emplace_back(Uuid(), start, start + 2.5, Point{0.4, 0.45}, 1.8, 0.5, 0.5, Easing::easeInOut,
                           true);
    return Project(Uuid(), "Bench", recording, canvas, CameraTrack(beats, CameraTrack::Style::dynamic),
                   Project::standardCursor(), std::nullopt, Project::standardAudio(), std::nullopt, {});
}

struct Figures {
    std::vector<double> refreshMs;  // paint of the canvas
    std::vector<double> intervalMs; // between refreshes
    double refreshesPerSecond = 0;
};

Figures measureCanvas(PlaybackEngine& engine, const Project& project,
                      const std::shared_ptr<const CursorSampler>& cursor, int width, int height,
                      double seconds) {
    GpuCanvas canvas(engine);
    canvas.setProject(project);
    canvas.setCursorSampler(cursor);
    canvas.setFixedSize(width, height);
    canvas.move(0, 0);
    canvas.show();
    Figures figures;
    bool measuring = false;
    Clock::time_point last{};
    QObject::connect(&canvas, &GpuCanvas::refreshed, &canvas, [&] {
        const Clock::time_point now = Clock::now();
        if (measuring) {
            figures.refreshMs.push_back(
                std::chrono::duration<double, std::milli>(canvas.lastRefreshTime()).count());
            if (last != Clock::time_point{})
                figures.intervalMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
    });
    // The first refreshes build the programs and wait for the first frame.
    while (!canvas.hasFrame())
        pump();
    engine.seek(0);
    engine.play();
    const Clock::time_point warm = Clock::now();
    while (bench::secondsSince(warm) < 0.5)
        pump();
    measuring = true;
    const Clock::time_point start = Clock::now();
    while (bench::secondsSince(start) < seconds)
        pump();
    measuring = false;
    figures.refreshesPerSecond = static_cast<double>(figures.refreshMs.size()) / bench::secondsSince(start);
    engine.pause();
    return figures;
}

// The compositor alone, in a headless context, drawing the same frames from a still picture.
std::vector<double> measureCompositor(const Project& project, const CursorSampler& cursor, int width,
                                      int height, int frames) {
    GpuContext context;
    context.makeCurrent();
    FrameCompositor compositor;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(takeWidth) * takeHeight * 4, 128);
    const GpuTexture source = GpuTexture::fromBgra(picture, takeWidth, takeHeight, 4u * takeWidth);
    RenderTarget target(width, height);
    compositor.prepare(source, FrameCompositor::ScreenTarget{target.framebuffer(), width, height});
    std::vector<double> times;
    for (int i = 0; i < frames + 10; ++i) {
        const double t = 0.5 + i / 60.0;
        const Clock::time_point start = Clock::now();
        compositor.render(source, target, project, t, cursor.frame(t));
        if (i >= 10) times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return times;
}

// The player alone drawing each due frame of the take at its own size into a framebuffer of an
// offscreen context, waiting until it is finished: the canvas's share before compositing.
std::vector<double> measurePlayer(PlaybackEngine& engine, double seconds) {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    context.create();
    context.makeCurrent(&surface);
    QOpenGLFramebufferObject framebuffer(takeWidth, takeHeight);
    std::vector<double> times;
    {
        VideoFrameRenderer renderer(engine, [&context](const char* name) {
            return reinterpret_cast<void*>(context.getProcAddress(name));
        });
        engine.seek(0);
        engine.play();
        const Clock::time_point start = Clock::now();
        while (bench::secondsSince(start) < seconds) {
            pump();
            if (!engine.videoOutput() || !renderer.frameDue()) continue;
            const Clock::time_point drawing = Clock::now();
            renderer.render(framebuffer.handle(), takeWidth, takeHeight);
            context.functions()->glFinish();
            if (bench::secondsSince(start) > 0.5)
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - drawing).count());
        }
        engine.pause();
    }
    context.doneCurrent();
    return times;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
    setenv("LP_NUM_THREADS", "8", 0);

    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const std::filesystem::path work = bench::makeWorkDirectory("/tmp/ostraline-canvas-bench-XXXXXX");
    if (work.empty()) return 1;
    std::printf(
        "CanvasBench: a %d x %d, 60 fps take playing on a gradient canvas with a zoom and the pointer\n",
        takeWidth, takeHeight);
    std::printf("LP_NUM_THREADS=%s, load average before: %s\n", std::getenv("LP_NUM_THREADS"),
                loadAverage().c_str());
    const std::filesystem::path take = makeTake(work);
    const Project project = typicalProject(take);
    const auto cursor =
        std::make_shared<const CursorSampler>(project.source.inputEvents, project.source, project.cursor);

    PlaybackEngine engine(PlaybackEngine::Options{"null"});
    QCoro::waitFor(engine.load(Url::fromFilePath(take), takeSeconds, std::nullopt, std::nullopt));

    std::printf("\n%-11s %28s %28s %10s %12s\n", "size", "canvas refresh ms (med/p99)",
                "compositor ms (med/p99)", "ratio p99", "refreshes/s");
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        const Figures canvas = measureCanvas(engine, project, cursor, width, height, seconds);
        const std::vector<double> bare = measureCompositor(project, *cursor, width, height, 200);
        const double canvasP99 = percentile(canvas.refreshMs, 0.99);
        const double bareP99 = percentile(bare, 0.99);
        std::printf("%4d x %-4d %14.2f / %-11.2f %14.2f / %-11.2f %10.2f %12.1f\n", width, height,
                    percentile(canvas.refreshMs, 0.5), canvasP99, percentile(bare, 0.5), bareP99,
                    bareP99 > 0 ? canvasP99 / bareP99 : 0, canvas.refreshesPerSecond);
        std::printf(
            "            intervals between refreshes ms: median %.2f, p99 %.2f; goal p99 < 16.7 ms: %s\n",
            percentile(canvas.intervalMs, 0.5), percentile(canvas.intervalMs, 0.99),
            canvasP99 < 16.7 ? "met" : "missed");
    }
    const std::vector<double> player = measurePlayer(engine, seconds);
    std::printf("the player's %d x %d frame alone, drawn and finished, ms (med/p99): %.2f / %.2f\n",
                takeWidth, takeHeight, percentile(player, 0.5), percentile(player, 0.99));
    std::printf("\nload average after: %s\n", loadAverage().c_str());
    std::filesystem::remove_all(work);
    return 0;
}
