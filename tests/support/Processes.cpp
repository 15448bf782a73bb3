/*
 * Starts programs with posix_spawnp, waits for them with waitpid and changes environment variables
 * for a scope. Both forms of startProgram end in the one taking ProgramOptions; runProgram and
 * BackgroundProcess add the waiting. A failed start travels on as -1, which waitForProgram and
 * stop() turn away before any system call.
 */
#include "support/Processes.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace ostraline::test::support {

namespace {

std::vector<std::string> environmentWith(const std::vector<EnvironmentChange>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line = *entry;
        bool replaced = false;
        // The "=" belongs to the prefix, so a change to DISPLAY leaves a variable such as
        // DISPLAY_2 alone.
        for (const auto& [name, value] : changes)
            if (line.rfind(name + "=", 0) == 0) replaced = true;
        if (!replaced) result.push_back(line);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) result.push_back(name + "=" + value);
    return result;
}

// The pointers refer into `texts`, which must outlive them unchanged; the closing null marks the
// end for argv and envp.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (const std::string& text : texts)
        result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

} // namespace

pid_t startProgram(const std::vector<std::string>& arguments, const ProgramOptions& options, int* error) {
    if (arguments.empty()) {
        if (error != nullptr) *error = EINVAL;
        return -1;
    }
    std::vector<char*> argv = pointers(arguments);
    // Owns the text envp points into, so it has to live until the spawn. Without changes envp
    // stays empty and the program gets `environ` itself.
    std::vector<std::string> environment;
    std::vector<char*> envp;
    if (!options.environment.empty()) {
        environment = environmentWith(options.environment);
        envp = pointers(environment);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : options.closeInChild)
        posix_spawn_file_actions_addclose(&actions, fd);
    if (options.output == ChildOutput::hidden)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Standard error goes for both hiding modes, standard output for `hidden` alone.
    if (options.output != ChildOutput::shown)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno.
    const int spawned =
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != nullptr) *error = spawned;
    return spawned == 0 ? pid : -1;
}

pid_t startProgram(const std::vector<std::string>& arguments, ChildOutput output, int* error) {
    return startProgram(arguments, ProgramOptions{.output = output}, error);
}

int waitForProgram(pid_t pid) {
    // waitpid takes 0 and negative ids as groups of children, so a failed start must not reach it.
    if (pid <= 0) return -1;
    int status = 0;
    // A signal handler can interrupt the wait with EINTR while the program still runs; other
    // errors end it.
    while (waitpid(pid, &status, 0) != pid) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProgram(const std::vector<std::string>& arguments, const ProgramOptions& options) {
    return waitForProgram(startProgram(arguments, options));
}

int runProgram(const std::vector<std::string>& arguments, ChildOutput output) {
    return waitForProgram(startProgram(arguments, output));
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& arguments,
                                     const std::vector<EnvironmentChange>& environment)
    : BackgroundProcess(arguments,
                        ProgramOptions{.output = ChildOutput::hidden, .environment = environment}) {}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& arguments, const ProgramOptions& options)
    : pid_(startProgram(arguments, options)) {}

int BackgroundProcess::wait() {
    const int status = waitForProgram(pid_);
    // Once reaped, the id may be given to another process, so a later stop() must not signal it.
    pid_ = -1;
    return status;
}

void BackgroundProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    wait();
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
    // Copied before the change, since setenv may invalidate the text getenv returned.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value.empty())
        unsetenv(name_.c_str());
    else
        setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace ostraline::test::support
