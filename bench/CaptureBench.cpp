// Records the screen the way the editor does (1920 x 1080 at 60 fps, system audio and microphone)
// on a private Xvfb whose picture keeps changing (a child process moves and recolours windows at
// 60 Hz), and prints frames expected, written and dropped, how far audio drifted against the video,
// and the recorder's CPU time per second of recording (the child and the X server not included).
// Audio is recorded when a PulseAudio server is reachable (as under scripts/test); a tone is
// played into the default sink meanwhile.
//
//   CaptureBench [seconds]      (default 60)

#include "BenchSupport.hpp"
#include "capture/MonotonicClock.hpp"
#include "capture/X11ScreenCapturer.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

using namespace ostraline;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int rate = 60;

// Returns without waiting for the program; the caller keeps the pid and hands it to stop.
pid_t spawn(const std::vector<std::string>& arguments) {
    return bench::startProgram(arguments, bench::ChildOutput::hidden);
}

// The guard matters because kill gives 0 and -1 a wider meaning: the whole process group, or every
// process it may signal. A player that was not started arrives here as -1. Waiting after the
// signal reaps the child.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The child: repaints a busy desktop at 60 Hz until it is stopped.
int animate(const char* display) {
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(c) != 0) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);
    std::int64_t next = monotonicNanoseconds();
    for (int frame = 0;; ++frame) {
        for (int i = 0; i < 12; ++i) {
            // The unsigned constants make the products wrap modulo 2^32 instead of overflowing a
            // signed int as frame grows; the mask keeps the 24 colour bits. Frame 0, rectangle 1
            // gives 40503, or 0x009e37.
            const std::uint32_t colour =
                static_cast<std::uint32_t>((frame * 2654435761u + i * 40503u) & 0xffffff);
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            // The remainder keeps each 300 x 200 rectangle wholly on screen: x is at most 1619, so
            // its last column is 1919, and y is at most 879. Each rectangle moves at its own pace;
            // rectangle 0 at frame 600 has x = 1800 % 1620 = 180.
            const int x = (frame * (3 + i) + i * 157) % (width - 300);
            const int y = (frame * (2 + i % 3) + i * 89) % (height - 200);
            const xcb_rectangle_t rectangle{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 300,
                                            200};
            xcb_poly_fill_rectangle(c, screen->root, gc, 1, &rectangle);
        }
        // Asking for a reply sends the buffered fills and waits until the server has handled them,
        // so frames cannot pile up unseen in the queue.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c) != 0) return 0;
        // Counted from the previous deadline, not from the present time, so the time spent drawing
        // does not add to the period of 16,666,666 ns.
        next += 1'000'000'000 / rate;
        sleepUntilMonotonic(next);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the seconds are parsed: the animator is this same program, started again
    // through /proc/self/exe.
    if (argc == 3 && std::strcmp(argv[1], "--animate") == 0) return animate(argv[2]);
    // Text that is not a number reads as 0 and is raised to 1 second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    // A private X server; it names its display through the pipe.
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t xvfb =
        spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
               std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"});
    // With this copy of the write end still open, the read below would never see end of file if
    // Xvfb exited without naming a display.
    close(fds[1]);
    std::string number;
    char ch = 0;
    // Collects the digits up to the newline, so "99\n" becomes display ":99". End of file also
    // ends the loop, and an empty number then means there is no server.
    while (read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        stop(xvfb);
        return 1;
    }
    const std::string display = ":" + number;
    const pid_t animator = spawn({"/proc/self/exe", "--animate", display});

    const std::filesystem::path directory = std::filesystem::temp_directory_path();
    // The display number in the name keeps benchmarks running at once, each on its own server,
    // from sharing a tone file.
    const std::string tone = (directory / ("capture-bench-tone-" + number + ".wav")).string();
    // Two seconds longer than the recording, so that the tone does not run out first. If sox
    // fails, the recording goes on without a tone.
    const bool haveTone = bench::runProgram({"sox", "-n", "-r", "48000", "-c", "2", tone, "synth",
                                             std::to_string(seconds + 2), "sine", "440", "vol", "0.3"},
                                            bench::ChildOutput::hidden) == 0;

    X11ScreenCapturer capturer(display);
    const CaptureConfiguration configuration(CaptureConfiguration::temporaryTakeURL(), Size{width, height},
                                             rate, true, true, false);
    int status = 0;
    try {
        capturer.startCapture(configuration);
        const pid_t player = haveTone ? spawn({"paplay", tone}) : -1;
        // Both clocks start after startCapture returns, which leaves the setup out, and are read
        // after stopCapture, which counts the finishing of the file in both CPU and elapsed time.
        const double cpuStart = bench::processorSeconds();
        const std::int64_t start = monotonicNanoseconds();
        sleepUntilMonotonic(start + std::int64_t{seconds} * 1'000'000'000);
        const Recording recording = capturer.stopCapture();
        const double elapsed = static_cast<double>(monotonicNanoseconds() - start) / 1e9;
        const double cpu = bench::processorSeconds() - cpuStart;
        stop(player);

        const auto& s = capturer.lastStatistics();
        std::printf("recorded %.1f s at %d x %d, %d fps (%s)\n", recording.duration, width, height, rate,
                    recording.mediaURL.filePath().c_str());
        // The share is of the expected frames: 36 dropped of 3600 prints 1.00 %. The test avoids a
        // division by zero when none were expected.
        std::printf("frames expected %lld, written %lld, dropped %lld (%.2f %%)\n",
                    static_cast<long long>(s.framesExpected), static_cast<long long>(s.framesWritten),
                    static_cast<long long>(s.framesDropped),
                    s.framesExpected > 0
                        ? 100.0 * static_cast<double>(s.framesDropped) / static_cast<double>(s.framesExpected)
                        : 0.0);
        for (const AudioSource source : audioSources) {
            const bool microphone = source == AudioSource::microphone;
            const char* name = microphone ? "microphone" : "system audio";
            if (!(microphone ? recording.capturedMicrophone : recording.capturedSystemAudio)) {
                std::printf("%s: not recorded (no sound server?)\n", name);
                continue;
            }
            std::printf("%s: drift against the video %+.1f ms, gaps %d, silence added at the end %.1f ms\n",
                        name, s.audioDrift[source] * 1000, s.audioGaps[source],
                        s.audioShortfall[source] * 1000);
        }
        // 15 s of CPU over 60 s prints 0.25 s and 25 %. All of the recorder's threads count, so
        // the figure can pass 100 %.
        std::printf("recorder CPU %.2f s per second of recording (%.0f %% of one core)\n", cpu / elapsed,
                    100 * cpu / elapsed);
        std::filesystem::remove(recording.mediaURL.filePath());
    } catch (const CaptureError& error) {
        // A capture error only sets the exit status, so the tone file and the two child processes
        // are still cleaned up below.
        std::fprintf(stderr, "recording failed: %s\n", error.what());
        status = 1;
    }
    if (haveTone) std::filesystem::remove(tone);
    // The animator goes first, while the server it draws on is still running.
    stop(animator);
    stop(xvfb);
    return status;
}
