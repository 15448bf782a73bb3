#pragma once
// Starting programs from tests and benchmarks: the arguments go to the program directly (looked up
// on PATH), never through a shell; a program started in the background is stopped by its own
// process id.

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ostraline::test::support {

// Which of a started program's output goes to /dev/null.
enum class ChildOutput { shown, errorsHidden, hidden };

// A variable of this process's environment replaced for the program, or removed when the value is empty.
using EnvironmentChange = std::pair<std::string, std::string>;

// Set with designated initializers: {.output = ChildOutput::hidden, .environment = {{"DISPLAY", ":5"}}}.
struct ProgramOptions {
    ChildOutput output = ChildOutput::shown;
    std::vector<EnvironmentChange> environment{};
    std::vector<int> closeInChild{}; // descriptors of this process the program must not inherit
};

// Starts a program. Its process id, or -1 when it cannot start, with the reason (an errno value) in
// `error` when one is given.
pid_t startProgram(const std::vector<std::string>& arguments, const ProgramOptions& options,
                   int* error = nullptr);
pid_t startProgram(const std::vector<std::string>& arguments, ChildOutput output = ChildOutput::shown,
                   int* error = nullptr);

// Waits for a started program: its exit status, or -1 when it was not started, cannot be waited for or
// did not exit normally.
int waitForProgram(pid_t pid);

// Runs a program to its end: its exit status, or -1 as for waitForProgram.
int runProgram(const std::vector<std::string>& arguments, const ProgramOptions& options);
int runProgram(const std::vector<std::string>& arguments, ChildOutput output = ChildOutput::shown);

// A program running in the background (its output discarded unless the options say otherwise),
// stopped with SIGTERM when dropped.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& arguments,
                               const std::vector<EnvironmentChange>& environment = {});
    BackgroundProcess(const std::vector<std::string>& arguments, const ProgramOptions& options);
    ~BackgroundProcess() { stop(); }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool isRunning() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits for the program to end by itself: its exit status, as for waitForProgram.
    int wait();
    void stop();

private:
    pid_t pid_ = -1;
};

// Sets an environment variable of this process (or removes it, for an empty value) for a scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace ostraline::test::support
