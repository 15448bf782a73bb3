#pragma once
// Running the tools that make test media at test time: the ffmpeg tool, flite, sox. Arguments go to
// the program directly (looked up on PATH), never through a shell.

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace ostraline::test::support {

// Runs a program to its end; true when it exits with 0. `quiet` discards what it prints.
inline bool runProgram(const std::vector<std::string>& arguments, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a program, its output discarded; true when it succeeds.
inline bool runQuietly(const std::vector<std::string>& arguments) {
    return runProgram(arguments, true);
}

// Runs the ffmpeg tool with these arguments, quiet but for errors and overwriting its output; true
// when it succeeds.
inline bool runFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram(all, false);
}

// Speaks `text` into a WAV file with the flite voice "rms", which the US English speech model
// recognises word for word.
inline bool speak(const std::string& text, const std::filesystem::path& wav) {
    return runQuietly({"flite", "-voice", "rms", "-t", text, "-o", wav.string()});
}

} // namespace ostraline::test::support
