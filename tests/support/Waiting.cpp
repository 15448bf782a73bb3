/*
 * Polls a condition until it holds, the time is up or a stop is requested. The condition is tested
 * first, so even a zero deadline looks at it once.
 */
#include "support/Waiting.hpp"

#include <system_error>

namespace ostraline::test::support {

namespace {

bool waitUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration deadline,
               const std::stop_token& giveUp) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) return true;
        if (giveUp.stop_requested() || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration deadline) {
    return waitUntil(condition, deadline, {});
}

bool isOpenHere(const std::filesystem::path& path) {
    std::error_code error;
    // The links in /proc/self/fd name resolved paths, so symlinks in `path` have to be resolved
    // before comparing.
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        // A descriptor closed meanwhile no longer reads.
        if (std::filesystem::read_symlink(entry.path(), unreadable) == wanted) return true;
    }
    return false;
}

std::jthread stopWhen(std::stop_source& stop, std::function<bool()> condition) {
    // `stop` is held by reference and must outlive the thread, on which the condition also runs.
    // Dropping the jthread requests a stop through `dropped` and joins, ending the wait at its
    // next check.
    return std::jthread([&stop, condition = std::move(condition)](std::stop_token dropped) {
        if (waitUntil(condition, generousDeadline, dropped)) stop.request_stop();
    });
}

} // namespace ostraline::test::support
