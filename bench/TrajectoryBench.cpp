// Directing zooms and sampling the pointer path for one hour of 120 Hz telemetry (432,000 events).
// Prints the time per event of each, and its ratio to copying the same events once (a reference
// measured in the same process, so the ratios hold across machines).

#include "model/Recording.hpp"
#include "model/Url.hpp"
#include "trajectory/CursorSampler.hpp"
#include "trajectory/ZoomDirector.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace ostraline;

namespace {

constexpr double telemetryRate = 120;
constexpr double seconds = 3600;
constexpr double frameRate = 60;

// A pointer that wanders, rests now and then, clicks every few seconds and types in bursts.
std::vector<InputEvent> hourOfTelemetry() {
    // 120 events a second for 3600 seconds gives 432,000, reserved up front so the vector doesn't
    // reallocate while it fills.
    const auto count = static_cast<std::size_t>(telemetryRate * seconds);
    std::vector<InputEvent> events;
    events.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / telemetryRate;
        // The pointer rests for the last 4 s or so of every 20 s: t = 16 still moves, t = 16.008
        // is at rest.
        const bool resting = std::fmod(t, 20) > 16;
        const double x = resting ? 900 : 960 + 800 * std::sin(t * 0.37);
        const double y = resting ? 500 : 540 + 480 * std::sin(t * 0.23 + 1);
        // At 120 Hz, a press comes every 600 events (5 s) and its release 12 events (0.1 s) later.
        // Keys come in bursts of eight, at remainders 1704 to 1788 of every 1800, and a scroll
        // every 25 s. No index meets two of these conditions, so the order of the tests doesn't
        // matter.
        InputEvent::Kind kind = InputEvent::Kind::move;
        if (i % 600 == 0)
            kind = InputEvent::Kind::down;
        else if (i % 600 == 12)
            kind = InputEvent::Kind::up;
        else if (i % 1800 > 1700 && i % 12 == 0)
            kind = InputEvent::Kind::keyPress;
        else if (i % 3000 == 7)
            kind = InputEvent::Kind::scroll;
        events.push_back(InputEvent{t, kind, Point{x, y}});
    }
    return events;
}

// Keeps the fastest run, since other work on the machine can only add time. With no runs the
// result stays at 1e300.
template <class F> double bestSeconds(int runs, F&& work) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

// Accesses to a volatile can't be optimised away, so the work whose result ends up here has to be
// done.
volatile double sink = 0;

} // namespace

int main() {
    const std::vector<InputEvent> events = hourOfTelemetry();
    const Recording recording(Url::fromFilePath("/tmp/take.mov"), Size{1920, 1080}, frameRate, seconds,
                              events);
    const double n = static_cast<double>(events.size());
    const int runs = 5;

    // Each run also pays for allocating and freeing the copy. The result is the divisor for the
    // last column of the table.
    const double copy = bestSeconds(runs, [&] {
        std::vector<InputEvent> copied = events;
        sink = sink + copied.back().time;
    });

    const ZoomDirector director = ZoomDirector::standard(CameraTrack::Style::dynamic);
    std::size_t beatCount = 0;
    const double direct = bestSeconds(runs, [&] { beatCount = director.beats(recording).size(); });

    // Without interest events the director falls back to the pointer's rests.
    Recording movesOnly = recording;
    // Only the kinds change; times and positions stay, so both director timings cover the same
    // number of events.
    for (auto& e : movesOnly.inputEvents)
        e.kind = InputEvent::Kind::move;
    std::size_t restBeats = 0;
    const double dwell = bestSeconds(runs, [&] { restBeats = director.beats(movesOnly).size(); });

    const CursorStyle style{0.7, 1.0, true, true, 3.0};
    std::size_t points = 0;
    const double build = bestSeconds(runs, [&] {
        const CursorSampler sampler(events, recording, style);
        points = sampler.positions().size();
    });

    // Built outside the timed work, so that the next figure holds the lookups alone.
    const CursorSampler sampler(events, recording, style);
    // 216,000 frames; the last, at 3599.983 s, still falls before the last event at 3599.992 s.
    const auto frames = static_cast<std::size_t>(seconds * frameRate);
    const double lookups = bestSeconds(runs, [&] {
        // Summed locally and stored once per run, which keeps volatile accesses out of the loop.
        double sum = 0;
        for (std::size_t i = 0; i < frames; ++i)
            sum += sampler.frame(static_cast<double>(i) / frameRate)->opacity;
        sink = sink + sum;
    });

    std::printf("one hour of %.0f Hz telemetry: %.0f events\n", telemetryRate, n);
    std::printf("%-34s %10s %12s %10s\n", "", "total ms", "ns/event", "x copy");
    // `s` is in seconds: 0.00432 s over 432,000 events prints as 4.32 ms and 10.0 ns.
    auto row = [&](const char* name, double s, double per) {
        std::printf("%-34s %10.2f %12.1f %10.1f\n", name, s * 1e3, s * 1e9 / per, s / copy);
    };
    row("copy events (reference)", copy, n);
    row("direct (clicks, keys, scrolls)", direct, n);
    row("direct (pointer rests only)", dwell, n);
    row("sample: build the cursor path", build, n);
    // Printed apart from the rows above because its cost is per frame, not per event, and has no
    // ratio to the copy.
    std::printf("%-34s %10.2f %12.1f  (ns/frame, %zu frames)\n", "sample: frame() at every frame",
                lookups * 1e3, lookups * 1e9 / static_cast<double>(frames), frames);
    std::printf("beats %zu, rest beats %zu, path points %zu\n", beatCount, restBeats, points);
    return 0;
}
