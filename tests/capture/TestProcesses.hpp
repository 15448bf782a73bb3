#pragma once
// Helpers for capture tests: a private Xvfb and a private PulseAudio per test (the X display number
// picked by the server through -displayfd, so parallel tests never collide), over the shared test
// support's folders and processes.

#include "support/PrivateXServer.hpp"
#include "support/Processes.hpp"
#include "support/TempDir.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostraline::test {

using support::BackgroundProcess;
using support::ScopedEnvironment;

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir : public support::TempDir {
public:
    TempDir()
        : support::TempDir("capture") {}
};

// Runs a tool to its end, its output discarded; its exit status, or -1 when it could not run.
inline int run(const std::vector<std::string>& arguments,
               const std::vector<support::EnvironmentChange>& changes = {}) {
    return support::runProgram(arguments, {.output = support::ChildOutput::hidden, .environment = changes});
}

// Lets a recording (or a listener) run this long: what a test checks afterwards is what that much of
// it holds, so a fixed time is the point here. A test that needs something to have happened waits
// for it with support::waitUntil instead.
inline void recordFor(std::chrono::milliseconds length) {
    std::this_thread::sleep_for(length);
}

using support::PrivateXServer;

// A private PulseAudio server for one test, set up like the test services' one: the default sink
// rec_sink (a null sink) and the default source virtmic, fed by the null sink mic_feed. While it
// lives, PULSE_SERVER points this process (and the tools it runs) at it.
class PrivateSoundServer {
public:
    PrivateSoundServer() {
        if (directory_.path().empty()) return;
        const std::string runtime = directory_.path().string();
        server_ = "unix:" + runtime + "/pulse/native";
        process_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                     "-n", "--load=module-native-protocol-unix",
                                     "--load=module-null-sink sink_name=rec_sink rate=48000",
                                     "--load=module-always-sink"},
            std::vector<std::pair<std::string, std::string>>{{"XDG_RUNTIME_DIR", runtime},
                                                             {"HOME", runtime},
                                                             {"PULSE_RUNTIME_PATH", runtime + "/pulse"},
                                                             {"PULSE_SERVER", ""}});
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i) {
            up = pactl({"info"}) == 0;
            if (!up) usleep(50'000);
        }
        if (!up) return;
        ready_ =
            pactl({"load-module", "module-null-sink", "sink_name=mic_feed"}) == 0 &&
            pactl({"load-module", "module-remap-source", "master=mic_feed.monitor", "source_name=virtmic"}) ==
                0 &&
            pactl({"set-default-sink", "rec_sink"}) == 0 && pactl({"set-default-source", "virtmic"}) == 0;
        if (ready_) environment_ = std::make_unique<ScopedEnvironment>("PULSE_SERVER", server_);
    }
    ~PrivateSoundServer() {
        environment_.reset();
        if (process_) process_->stop();
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool isRunning() const { return ready_; }
    // Runs a tool (paplay, pactl) against this server.
    int tool(const std::vector<std::string>& arguments) const {
        return run(arguments, {{"PULSE_SERVER", server_}});
    }

private:
    int pactl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "pactl");
        return tool(arguments);
    }

    TempDir directory_;
    std::string server_;
    std::unique_ptr<BackgroundProcess> process_;
    std::unique_ptr<ScopedEnvironment> environment_;
    bool ready_ = false;
};

} // namespace ostraline::test
