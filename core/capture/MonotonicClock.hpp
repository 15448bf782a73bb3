#pragma once
// The one clock the recording runs on: CLOCK_MONOTONIC in nanoseconds. Frames, audio and input
// events are all stamped with it, so they line up whatever the wall clock does.

#include <cstdint>
#include <ctime>

namespace ostraline {

inline std::int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Sleeps until the given CLOCK_MONOTONIC time; returns at once when it has passed.
inline void sleepUntilMonotonic(std::int64_t nanoseconds) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    until.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
}

} // namespace ostraline
