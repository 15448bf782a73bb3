// The playback reload after an edit of the audio settings, on a 10-minute take (1920 × 1080, 60 fps,
// two audio tracks of noise shaped like a recording's, as the recorder writes it) with 20 cuts, a click
// every 1.7 s and the new-project audio settings: the time from the last of a burst of edits (three changes
// of the ducking, 100 ms apart, as a slider drag gives them) to playback reloaded with the fresh preview mix.
// Beside it, in the same process, the same steps called directly one after another: the 350 ms wait, one
// render of the mix on a worker thread and one load of a playback engine already playing the take. Goal: the
// session's time within 2.5 s. The machine's load average is printed at the start and the end.
//
// Runs on an X server: run it under /work/tools/with-services or on the desktop.
// Usage: ReloadBench [--runs N] [--take FILE]

#include "BenchSupport.hpp"
#include "app/RecorderTake.hpp"
#include "audio/AudioRenderer.hpp"
#include "export/Exporter.hpp"
#include "session/EditorSession.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <qcoro/qcorotimer.h>
#include <string>
#include <vector>

using namespace ostraline;
using bench::Clock;

namespace {

constexpr double duration = 600;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void pumpFor(std::chrono::milliseconds time) {
    const Clock::time_point until = Clock::now() + time;
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The mix the installed player plays, or an empty path.
std::string playedMix(const PlaybackEngine& engine) {
    if (!engine.plan() || engine.plan()->audio != PlaybackPlan::Audio::processedMix) return {};
    for (const auto& [name, value] : engine.plan()->fileOptions)
        if (name == "audio-files-append") return value;
    return {};
}

OstralineDocument documentFor(const std::filesystem::path& take) {
    std::vector<InputEvent> telemetry;
    for (double t = 0.5; t < duration; t += 1.7) {
        telemetry.push_back({t, InputEvent::Kind::move, {900, 500}});
        telemetry.push_back({t + 0.05, InputEvent::Kind::down, {900, 500}});
    }
    const Recording recording(Url::fromFilePath(take), {1920, 1080}, 60, duration, {});
    std::vector<Span> cuts;
    for (int i = 0; i < 20; ++i)
        cuts.emplace_back(Uuid(), 25.0 + 30 * i, 27.0 + 30 * i);
    Project project(Uuid(), "Untitled", recording, EditorSession::recordedCanvas(), Project::standardCamera(),
                    Project::standardCursor(), std::nullopt, Project::standardAudio(), std::nullopt,
                    std::move(cuts));
    return OstralineDocument(std::move(project), std::move(telemetry));
}

struct SessionTimes {
    double total = 0;    // the last edit to the reload done
    double toRender = 0; // the last edit to the render starting (the wait)
    double render = 0;   // while the session says it renders
};

// The session: a burst of three edits, then the time from the last one until the reload is done and
// playback has a mix it did not have before.
SessionTimes sessionReload(EditorSession& session, double ducking) {
    const std::string before = playedMix(*session.playback());
    Clock::time_point lastEdit, renderStarted, renderEnded;
    const QMetaObject::Connection watch =
        QObject::connect(&session, &EditorSession::isRenderingAudioPreviewChanged, [&] {
            (session.isRenderingAudioPreview() ? renderStarted : renderEnded) = Clock::now();
        });
    for (int i = 0; i < 3; ++i) {
        if (i > 0) pumpFor(std::chrono::milliseconds(100));
        session.editProject([&](Project& project) { project.audio.ducking = ducking + 0.01 * i; });
        session.reloadPlayback(true);
        lastEdit = Clock::now();
    }
    while (!session.tasks().isIdle())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double elapsed = milliseconds(Clock::now() - lastEdit);
    QObject::disconnect(watch);
    const std::string after = playedMix(*session.playback());
    if (after.empty() || after == before)
        throw std::runtime_error("the reload did not bring a fresh mix: " +
                                 session.lastError().value_or(QStringLiteral("no error")).toStdString());
    return {elapsed, milliseconds(renderStarted - lastEdit), milliseconds(renderEnded - renderStarted)};
}

struct Steps {
    double wait = 0;
    double render = 0;
    double load = 0;
    double renderProcessor = 0; // processor seconds of the whole process while rendering
    double total() const { return wait + render + load; }
};

QCoro::Task<Steps> directSteps(const OstralineDocument& document, PlaybackEngine& engine,
                               const std::filesystem::path& mix) {
    Steps steps;
    const TimeMap trim = document.project.effectiveTrim();
    const std::filesystem::path source = document.project.source.mediaURL.filePath();
    const AudioSettings settings = document.project.audio;
    const std::vector<double> clicks =
        Exporter::clickTimes(document.project.applyingTrim(document.telemetry()).telemetry);

    Clock::time_point start = Clock::now();
    co_await QCoro::sleepFor(EditorSession::audioPreviewDelay);
    steps.wait = milliseconds(Clock::now() - start);

    start = Clock::now();
    const double processor = bench::processorSeconds();
    auto render = [source, settings, clicks, trim, mix] {
        AudioRenderer().render(source, settings, clicks, trim, mix);
    };
    co_await onWorker(render);
    steps.render = milliseconds(Clock::now() - start);
    steps.renderProcessor = bench::processorSeconds() - processor;

    start = Clock::now();
    co_await engine.load(document.project.source.mediaURL, duration, trim, Url::fromFilePath(mix));
    steps.load = milliseconds(Clock::now() - start);
    co_return steps;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::filesystem::path given;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--take") {
            given = argv[i + 1];
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }

    QGuiApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const std::filesystem::path work = bench::makeWorkDirectory("/tmp/ostraline-reload-bench-XXXXXX");
    if (work.empty()) return 1;
    // The session's mix files go to the temporary directory: this run's own, removed at the end.
    setenv("TMPDIR", work.c_str(), 1);
    int status = 0;
    try {
        const Clock::time_point making = Clock::now();
        const std::filesystem::path take =
            given.empty() ? bench::makeRecorderTake(work, bench::TakeSound::speechLike) : given;
        std::printf("take: 10 minutes, 1920 x 1080, 60 fps, two audio tracks of shaped noise (made in %.1f "
                    "s); 20 cuts of 2 s, "
                    "a click every 1.7 s, new-project audio settings\n",
                    bench::secondsSince(making));
        std::printf("load average at start: %s\n\n", loadAverage().c_str());
        const OstralineDocument document = documentFor(take);

        EditorSession session(EditorSession::Options{{"null"}, {}});
        session.adoptDocument(document);
        while (!session.tasks().isIdle())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (playedMix(*session.playback()).empty()) throw std::runtime_error("no preview mix after opening");

        PlaybackEngine engine(PlaybackEngine::Options{"null"});
        QCoro::waitFor(engine.load(document.project.source.mediaURL, duration,
                                   document.project.effectiveTrim(), std::nullopt));
        engine.seek(300);

        std::vector<double> sessionTimes, sessionWaits, sessionRenders, waits, renders, processors, loads,
            totals;
        for (int run = 0; run < runs; ++run) {
            const SessionTimes times = sessionReload(session, 0.3 + 0.1 * (run % 4));
            sessionTimes.push_back(times.total);
            sessionWaits.push_back(times.toRender);
            sessionRenders.push_back(times.render);
            const auto mix = work / ("direct-" + std::to_string(run) + ".m4a");
            const Steps steps = QCoro::waitFor(directSteps(document, engine, mix));
            waits.push_back(steps.wait);
            renders.push_back(steps.render);
            processors.push_back(steps.renderProcessor);
            loads.push_back(steps.load);
            totals.push_back(steps.total());
            std::filesystem::remove(work / ("direct-" + std::to_string(run - 1) + ".m4a"));
        }

        const double direct = median(totals);
        const double measured = median(sessionTimes);
        std::printf("%-58s %10s\n", "median of runs", "ms");
        std::printf("%-58s %10.0f\n", "direct: the wait", median(waits));
        std::printf("%-58s %10.0f\n", "direct: render the mix (10 min, worker thread)", median(renders));
        std::printf("%-58s %10.1f\n", "  processor seconds it took (the cores it had decide the time)",
                    median(processors));
        std::printf("%-58s %10.0f\n", "direct: load the engine with cuts and the mix", median(loads));
        std::printf("%-58s %10.0f\n", "direct: the three, one after another", direct);
        std::printf("%-58s %10.0f\n", "session: last edit -> render starts", median(sessionWaits));
        std::printf("%-58s %10.0f\n", "session: render", median(sessionRenders));
        std::printf("%-58s %10.0f   %.2f x direct\n", "session: last edit -> playback reloaded with the mix",
                    measured, measured / direct);
        std::printf("goal: session <= 2500 ms (%s)\n", measured <= 2500 ? "met" : "NOT met");
        std::printf("load average at end: %s\n", loadAverage().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ReloadBench: %s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return status;
}
