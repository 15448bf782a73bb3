// The playback engine on a 10-minute take (1920 × 1080, 60 fps, two audio tracks, as the recorder
// writes it) with 20 cuts: the time from load() to the first frame the preview can draw, and the
// playhead's jitter against the wall clock while playing. Beside each, a bare mpv instance in the same
// process: the first frame of the plain movie, and the positions mpv itself reports. Goals: the first
// frame within 150 ms; jitter (95th percentile) within 2 ms.
//
// Runs on an X server (the preview's OpenGL context): run it under /work/tools/with-services or on
// the desktop. Usage: PlaybackBench [--runs N] [--audio pulse|null] [--take FILE]

#include "BenchSupport.hpp"
#include "app/RecorderTake.hpp"
#include "session/PlaybackEngine.hpp"
#include "session/VideoFrameRenderer.hpp"
#include "session/VideoOutput.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <mpv/client.h>
#include <mpv/render_gl.h>
#include <qcoro/qcorotask.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ostraline;
using bench::Clock;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

void pump(std::chrono::milliseconds slice = std::chrono::milliseconds(1)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(slice.count()));
}

// The preview's side: an OpenGL context of its own and a frame-sized framebuffer.
struct GlTarget {
    QOffscreenSurface surface;
    QOpenGLContext context;
    GLuint texture = 0;
    GLuint framebuffer = 0;

    GlTarget() {
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface))
            throw std::runtime_error("no OpenGL context");
        QOpenGLFunctions* gl = context.functions();
        gl->glGenTextures(1, &texture);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    ~GlTarget() {
        context.makeCurrent(&surface);
        context.functions()->glDeleteFramebuffers(1, &framebuffer);
        context.functions()->glDeleteTextures(1, &texture);
    }
    void* procAddress(const char* name) { return reinterpret_cast<void*>(context.getProcAddress(name)); }
    void finish() { context.functions()->glFinish(); }
};

struct FirstFrame {
    double available = 0; // ms from load() to a frame being due
    double drawn = 0;     // ms to draw it at 1920 × 1080
    double planned = 0;   // ms from load() to the player being installed (the engine's own part)
};

// The engine: load() until the renderer has a frame of the new item for the preview. With
// `resumeAt`, a first load plays there, and the load measured is the reload after an edit of the cuts
// (`cuts`), which also restores the position.
FirstFrame engineFirstFrame(const std::string& audio, const std::filesystem::path& take, double duration,
                            const std::optional<TimeMap>& cuts, double resumeAt,
                            const std::optional<TimeMap>& before = std::nullopt) {
    PlaybackEngine engine({audio});
    GlTarget gl;
    VideoFrameRenderer renderer(engine, [&gl](const char* name) { return gl.procAddress(name); });
    const Url url = Url::fromFilePath(take);
    if (resumeAt > 0) {
        QCoro::waitFor(engine.load(url, duration, before, std::nullopt));
        engine.seek(resumeAt);
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 2000) {
            pump();
            if (engine.videoOutput() && renderer.frameDue()) renderer.render(gl.framebuffer, width, height);
        }
    }
    const Clock::time_point start = Clock::now();
    double planned = 0;
    QObject::connect(&engine, &PlaybackEngine::durationChanged, &engine,
                     [&] { planned = milliseconds(Clock::now() - start); });
    auto loading = engine.load(url, duration, cuts, std::nullopt);
    FirstFrame result;
    while (milliseconds(Clock::now() - start) < 10000) {
        pump();
        if (engine.videoOutput() && planned == 0) planned = milliseconds(Clock::now() - start);
        if (!engine.videoOutput() || !renderer.frameDue()) continue;
        const double available = milliseconds(Clock::now() - start);
        const Clock::time_point drawing = Clock::now();
        renderer.render(gl.framebuffer, width, height);
        gl.finish();
        const double drawn = milliseconds(Clock::now() - drawing);
        // A frame of the item before may still be drawn once; the new item is the one mpv names. (Asked
        // only after drawing: mpv holds its other calls until a due frame is drawn.)
        if (engine.playerProperty("path") == engine.plan()->target) {
            result = {available, drawn, planned};
            break;
        }
    }
    QCoro::waitFor(loading);
    return result;
}

// A bare mpv instance drawing into a GlTarget through mpv's own render API, with nothing of the
// engine around it: the floor the engine builds on.
struct BarePlayer {
    GlTarget gl;
    mpv_handle* mpv = nullptr;
    mpv_render_context* context = nullptr;

    BarePlayer(const std::string& audio, std::initializer_list<std::pair<const char*, std::string>> extra) {
        mpv = mpv_create();
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"vo", "libmpv"},
                                          {"ao", audio},
                                          {"hwdec", "no"},
                                          {"gpu-hwdec-interop", "no"},
                                          {"keep-open", "yes"},
                                          {"config", "no"},
                                          {"terminal", "no"}}) {
            mpv_set_option_string(mpv, name, value.c_str());
        }
        for (const auto& [name, value] : extra)
            mpv_set_option_string(mpv, name, value.c_str());
        mpv_initialize(mpv);
        mpv_opengl_init_params init{
            [](void* self, const char* name) { return static_cast<GlTarget*>(self)->procAddress(name); },
            &gl};
        mpv_render_param parameters[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
            {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_create(&context, mpv, parameters);
    }
    ~BarePlayer() {
        mpv_render_context_free(context);
        mpv_terminate_destroy(mpv);
    }
    BarePlayer(const BarePlayer&) = delete;
    BarePlayer& operator=(const BarePlayer&) = delete;

    void load(const std::string& target) {
        const char* command[] = {"loadfile", target.c_str(), nullptr};
        mpv_command_async(mpv, 0, command);
    }
    void draw() {
        mpv_opengl_fbo target{static_cast<int>(gl.framebuffer), width, height, 0};
        int block = 0;
        mpv_render_param draw[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                   {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(context, draw);
    }
};

// The same with a bare mpv instance playing the plain movie.
FirstFrame bareFirstFrame(const std::string& audio, const std::string& target, const std::string& mix = {}) {
    std::setlocale(LC_NUMERIC, "C");
    BarePlayer player(audio, {{"pause", "yes"}});
    const Clock::time_point start = Clock::now();
    if (!mix.empty()) mpv_set_option_string(player.mpv, "lavfi-complex", mix.c_str());
    player.load(target);
    FirstFrame result;
    while (milliseconds(Clock::now() - start) < 10000) {
        while (mpv_wait_event(player.mpv, 0)->event_id != MPV_EVENT_NONE) {
        }
        if (mpv_render_context_update(player.context) & MPV_RENDER_UPDATE_FRAME) {
            result.available = milliseconds(Clock::now() - start);
            const Clock::time_point drawing = Clock::now();
            player.draw();
            player.gl.finish();
            result.drawn = milliseconds(Clock::now() - drawing);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return result;
}

struct Jitter {
    double p50 = 0, p95 = 0, max = 0; // ms from the straight line through the samples
    double rate = 0;                  // seconds of playhead per second of wall clock
    int updates = 0;
    double seconds = 0;
};

// The playhead against the wall clock: the straight line that fits the samples best is even progress
// (its slope the player's rate, its offset the fixed latency); what is left is jitter.
Jitter jitterOf(const std::vector<std::pair<double, double>>& samples) {
    Jitter jitter;
    if (samples.size() < 2) return jitter;
    double meanWall = 0, meanPosition = 0;
    for (const auto& [wall, position] : samples) {
        meanWall += wall;
        meanPosition += position;
    }
    meanWall /= samples.size();
    meanPosition /= samples.size();
    double covariance = 0, variance = 0;
    for (const auto& [wall, position] : samples) {
        covariance += (wall - meanWall) * (position - meanPosition);
        variance += (wall - meanWall) * (wall - meanWall);
    }
    jitter.rate = variance > 0 ? covariance / variance : 0;
    std::vector<double> deviations;
    for (const auto& [wall, position] : samples) {
        deviations.push_back(std::abs(position - (meanPosition + jitter.rate * (wall - meanWall))) * 1000);
    }
    jitter.p50 = percentile(deviations, 0.5);
    jitter.p95 = percentile(deviations, 0.95);
    jitter.max = *std::max_element(deviations.begin(), deviations.end());
    jitter.updates = static_cast<int>(samples.size());
    jitter.seconds = samples.back().first - samples.front().first;
    return jitter;
}

// Plays `seconds` with the preview pulling frames at 60 Hz; the engine's playhead at every change,
// and mpv's own positions as they arrive, against the wall clock.
Jitter playheadJitter(const std::string& audio, const std::filesystem::path& take, double duration,
                      const std::optional<TimeMap>& cuts, double seconds) {
    PlaybackEngine engine({audio});
    GlTarget gl;
    VideoFrameRenderer renderer(engine, [&gl](const char* name) { return gl.procAddress(name); });
    QCoro::waitFor(engine.load(Url::fromFilePath(take), duration, cuts, std::nullopt));
    engine.seek(30);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500) {
        pump();
        if (engine.videoOutput() && renderer.frameDue()) renderer.render(gl.framebuffer, width, height);
    }

    const Clock::time_point origin = Clock::now();
    auto wall = [&] { return std::chrono::duration<double>(Clock::now() - origin).count(); };
    std::vector<std::pair<double, double>> playhead;
    QObject::connect(&engine, &PlaybackEngine::currentTimeChanged, &engine,
                     [&] { playhead.emplace_back(wall(), engine.currentTime()); });
    engine.play();
    Clock::time_point nextFrame = Clock::now();

    while (wall() < seconds) {
        pump();
        if (Clock::now() >= nextFrame) {
            nextFrame += std::chrono::microseconds(16667);
            if (engine.videoOutput() && renderer.frameDue()) renderer.render(gl.framebuffer, width, height);
        }
    }
    engine.pause();
    // The first half second settles the clock after the start.
    auto settled = [&](std::vector<std::pair<double, double>> samples) {
        samples.erase(
            std::remove_if(samples.begin(), samples.end(), [](const auto& s) { return s.first < 0.5; }),
            samples.end());
        return samples;
    };

    return jitterOf(settled(playhead));
}

// The reference: a bare mpv instance playing the plain movie under the same 60 Hz drawing, its
// positions taken as they arrive.
Jitter bareJitter(const std::string& audio, const std::filesystem::path& take, double seconds) {
    BarePlayer player(audio, {{"start", "30"}});
    mpv_observe_property(player.mpv, 1, "time-pos", MPV_FORMAT_DOUBLE);
    player.load(take.string());

    const Clock::time_point origin = Clock::now();
    auto wall = [&] { return std::chrono::duration<double>(Clock::now() - origin).count(); };
    std::vector<std::pair<double, double>> reported;
    Clock::time_point nextFrame = Clock::now();
    while (wall() < seconds + 1) {
        for (mpv_event* event = mpv_wait_event(player.mpv, 0); event->event_id != MPV_EVENT_NONE;
             event = mpv_wait_event(player.mpv, 0)) {
            const auto* property = static_cast<mpv_event_property*>(event->data);
            if (event->event_id == MPV_EVENT_PROPERTY_CHANGE && property->format == MPV_FORMAT_DOUBLE) {
                reported.emplace_back(wall(), *static_cast<double*>(property->data));
            }
        }
        if (Clock::now() >= nextFrame) {
            nextFrame += std::chrono::microseconds(16667);
            if (mpv_render_context_update(player.context) & MPV_RENDER_UPDATE_FRAME) player.draw();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The first second starts playback.
    reported.erase(
        std::remove_if(reported.begin(), reported.end(), [](const auto& s) { return s.first < 1.0; }),
        reported.end());
    return jitterOf(reported);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string audio = "pulse";
    std::filesystem::path given;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--audio") {
            audio = argv[i + 1];
        } else if (option == "--take") {
            given = argv[i + 1];
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }

    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const std::filesystem::path work = bench::makeWorkDirectory("/tmp/ostraline-playback-bench-XXXXXX");
    if (work.empty()) return 1;
    int status = 0;
    try {
        const Clock::time_point making = Clock::now();
        const std::filesystem::path take = given.empty() ? bench::makeRecorderTake(work) : given;
        std::printf("take: 10 minutes, 1920 x 1080, 60 fps, two audio tracks (made in %.1f s)\n",
                    bench::secondsSince(making));
        const double duration = 600;
        std::vector<TimeRange> removals;
        for (int i = 0; i < 20; ++i)
            removals.push_back({25.0 + 30 * i, 27.0 + 30 * i});
        const TimeMap cuts(removals, duration);
        removals.pop_back();
        const TimeMap fewerCuts(removals, duration);
        std::printf("cuts: 20 of 2 s; audio output: %s; load average %.1f\n\n", audio.c_str(), [] {
            double load[1] = {0};
            return getloadavg(load, 1) == 1 ? load[0] : 0.0;
        }());

        struct Row {
            const char* name;
            std::function<FirstFrame()> measure;
        };
        const Row rows[] = {
            {"bare mpv, the plain movie", [&] { return bareFirstFrame(audio, take.string()); }},
            {"bare mpv, the engine's timeline and mix",
             [&] {
                 const PlaybackPlan plan = PlaybackPlan::make(take, duration, cuts, std::nullopt);
                 return bareFirstFrame(audio, plan.target, PlaybackPlan::mixFilter(2));
             }},
            {"bare mpv, the engine's timeline",
             [&] {
                 return bareFirstFrame(audio, PlaybackPlan::make(take, duration, cuts, std::nullopt).target);
             }},
            {"engine, the plain movie",
             [&] { return engineFirstFrame(audio, take, duration, std::nullopt, 0); }},
            {"engine, with cuts", [&] { return engineFirstFrame(audio, take, duration, cuts, 0); }},
            {"engine, a cut added, reload at 300 s",
             [&] { return engineFirstFrame(audio, take, duration, cuts, 300, fewerCuts); }},
        };
        std::printf("%-38s %14s %14s %14s\n", "first frame (median of runs)", "available ms", "drawn ms",
                    "installed ms");
        double bare = 0;
        for (const Row& row : rows) {
            std::vector<double> available, drawn, planned;
            for (int run = 0; run < runs; ++run) {
                const FirstFrame frame = row.measure();
                available.push_back(frame.available);
                drawn.push_back(frame.drawn);
                planned.push_back(frame.planned);
            }
            const double median = percentile(available, 0.5);
            if (bare == 0) bare = median;
            const double installed = percentile(planned, 0.5);
            std::printf("%-38s %14.1f %14.1f %14s   %.2f x bare mpv\n", row.name, median,
                        percentile(drawn, 0.5),
                        installed > 0 ? std::to_string(static_cast<int>(installed + 0.5)).c_str() : "-",
                        median / bare);
        }
        std::printf("goal: engine with cuts, first frame available <= 150 ms\n\n");

        const Jitter reported = bareJitter(audio, take, 6.0);
        const Jitter playhead = playheadJitter(audio, take, duration, cuts, 6.0);
        std::printf("%-38s %8s %8s %8s %10s %8s\n", "jitter against the wall clock", "p50 ms", "p95 ms",
                    "max ms", "updates/s", "rate");
        std::printf("%-38s %8.2f %8.2f %8.2f %10.1f %8.4f\n", "bare mpv's positions (reference)",
                    reported.p50, reported.p95, reported.max,
                    reported.updates / std::max(reported.seconds, 1e-9), reported.rate);
        std::printf("%-38s %8.2f %8.2f %8.2f %10.1f %8.4f\n", "engine playhead", playhead.p50, playhead.p95,
                    playhead.max, playhead.updates / std::max(playhead.seconds, 1e-9), playhead.rate);
        std::printf("ratio (engine p95 / reported p95): %.2f; goal: engine p95 <= 2 ms\n",
                    playhead.p95 / std::max(reported.p95, 1e-9));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PlaybackBench: %s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return status;
}
