#pragma once
// Helpers for capture tests: a private Xvfb per test (its display number picked by the server
// through -displayfd, so parallel tests never collide) and running tools with fixed arguments.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ostraline::test {

// Environment of this process with some variables replaced (or removed when the value is empty).
inline std::vector<std::string>
environmentWith(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string line = *entry;
        bool replaced = false;
        for (const auto& [name, value] : changes)
            if (line.rfind(name + "=", 0) == 0) replaced = true;
        if (!replaced) result.push_back(line);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) result.push_back(name + "=" + value);
    return result;
}

inline pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// Runs a tool to completion; its exit status, or -1 when it could not run.
inline int run(const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& changes = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn(arguments, environmentWith(changes), &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a tool in the background and stops it (by its process id) when dropped.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& changes = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_ = spawn(arguments, environmentWith(changes), &actions);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundProcess() { stop(); }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    bool isRunning() const { return pid_ > 0; }
    // Waits for the process to end by itself; its exit status.
    int wait() {
        if (pid_ <= 0) return -1;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        wait();
    }

private:
    pid_t pid_ = -1;
};

// A private Xvfb server for one test.
class PrivateXServer {
public:
    explicit PrivateXServer(int width = 640, int height = 360, std::vector<std::string> extra = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> arguments = {
            "Xvfb",      "-displayfd", std::to_string(fds[1]),
            "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
            "-nolisten", "tcp",        "-noreset"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_ = spawn(arguments, environmentWith({}), &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool isRunning() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

    // Runs xdotool against this server.
    int xdotool(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command = {"xdotool"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run(command, {{"DISPLAY", name_}});
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace ostraline::test

namespace ostraline::test {

// A fresh temporary directory, removed with everything in it when dropped.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostraline-capture-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable (or removes it, for an empty value) for a scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value)
        : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value.empty())
            unsetenv(name_.c_str());
        else
            setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace ostraline::test

namespace ostraline::test {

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

    TemporaryDirectory directory_;
    std::string server_;
    std::unique_ptr<BackgroundProcess> process_;
    std::unique_ptr<ScopedEnvironment> environment_;
    bool ready_ = false;
};

} // namespace ostraline::test
