/*
 * Runs the playhead from an anchor by elapsed time while player reports nudge that anchor, so the
 * position keeps advancing between reports.
 */
#include "session/PlayheadClock.hpp"

#include <algorithm>
#include <cmath>

namespace ostraline {

void PlayheadClock::start(double position, Clock::time_point now) {
    running_ = true;
    anchorPosition_ = position;
    anchorTime_ = now;
    lastAnswer_ = position;
    lastReport_ = position;
}

void PlayheadClock::hold(double position) {
    running_ = false;
    anchorPosition_ = position;
    lastAnswer_ = position;
}

double PlayheadClock::predicted(Clock::time_point now) const {
    return anchorPosition_ + std::chrono::duration<double>(now - anchorTime_).count();
}

double PlayheadClock::position(Clock::time_point now) {
    if (!running_) return anchorPosition_;
    // When reports stop coming, the playhead halts maximumLead seconds past the last one.
    const double ahead = std::min(predicted(now), lastReport_ + maximumLead);
    // After a backward correction the playhead waits at its last answer rather than stepping back.
    lastAnswer_ = std::max(ahead, lastAnswer_);
    return lastAnswer_;
}

void PlayheadClock::report(double reported, Clock::time_point now) {
    if (!running_ || !std::isfinite(reported)) return;
    lastReport_ = reported;
    const double difference = reported - predicted(now);
    if (std::abs(difference) > jumpThreshold) {
        // Restarting also resets lastAnswer_, the one way a report can move the playhead
        // backwards.
        start(reported, now);
        return;
    }
    anchorPosition_ += std::clamp(difference * correctionGain, -maximumCorrection, maximumCorrection);
}

} // namespace ostraline
