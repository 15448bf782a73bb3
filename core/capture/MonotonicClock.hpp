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

// The index at `rate` per second of the sample or frame nearest to a span of nanoseconds on the
// clock, halves rounded away from zero. Exact for spans of up to two days at 48000 per second.
inline std::int64_t nanosecondsToIndex(std::int64_t nanoseconds, std::int64_t rate) {
    return (nanoseconds * rate + (nanoseconds >= 0 ? 500'000'000 : -500'000'000)) / 1'000'000'000;
}

} // namespace ostraline
