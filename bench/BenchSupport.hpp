#pragma once
// What the benchmarks share: timing, running the tools they compare against or make media with (a
// fixed argument list, no shell, through the tests' support library), and the plain textured blit
// that GPU figures are measured against. Inline, since every benchmark is one executable of its own.

#include "support/Processes.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

namespace ostraline::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor seconds (user + system) used so far by this process (RUSAGE_SELF) or by its finished
// children (RUSAGE_CHILDREN).
inline double processorSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A fresh folder made from a mkdtemp pattern ("...-XXXXXX"), or an empty path, the reason printed,
// when it cannot be made.
inline std::filesystem::path makeWorkDirectory(std::string pattern) {
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return {};
    }
    return pattern;
}

// Starting programs is the tests' own (tests/support).
using test::support::ChildOutput;
using test::support::runProgram;
using test::support::startProgram;
using test::support::waitForProgram;

// Runs a tool to its end and returns its wall time; throws when it cannot start or fails, since a
// figure beside a failed run would mean nothing.
inline double runTool(const std::vector<std::string>& arguments) {
    const Clock::time_point start = Clock::now();
    int error = 0;
    const pid_t pid = startProgram(arguments, ChildOutput::shown, &error);
    if (pid < 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    const int status = waitForProgram(pid);
    const double elapsed = secondsSince(start);
    if (status != 0) throw std::runtime_error(arguments[0] + " failed");
    return elapsed;
}

// A full-screen triangle (drawn without vertex data) whose uv runs top-down, and a fragment shader
// that samples the source once per pixel, like the compositor's surface pass does at scale 1.
inline constexpr const char* blitVertexSource = R"(#version 330 core
out vec2 uv;
void main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -3.0), vec2(-1.0, 1.0), vec2(3.0, 1.0));
    vec2 p = corners[gl_VertexID];
    uv = vec2((p.x + 1.0) * 0.5, 1.0 - (p.y + 1.0) * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

inline constexpr const char* blitFragmentSource = R"(#version 330 core
in vec2 uv;
uniform sampler2D source;
out vec4 fragColor;
void main() { fragColor = texture(source, uv).bgra; }
)";

} // namespace ostraline::bench
