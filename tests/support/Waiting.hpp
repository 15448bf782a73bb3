#pragma once
// Waiting in tests for what a test needs to have happened, instead of for a fixed time: the
// condition is looked at every millisecond, up to a deadline generous enough for a loaded machine.

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <thread>

namespace ostraline::test::support {

inline constexpr std::chrono::seconds generousDeadline{30};

// Whether `condition` held before the deadline passed.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::steady_clock::duration deadline = generousDeadline);

// Whether this process has the file open: a call that reads or writes it is under way.
bool isOpenHere(const std::filesystem::path& path);

// A thread that asks `stop` to stop once `condition` holds, for cancelling a call while it works.
// It gives up without asking when the deadline passes or the thread is dropped first.
std::jthread stopWhen(std::stop_source& stop, std::function<bool()> condition);

} // namespace ostraline::test::support
