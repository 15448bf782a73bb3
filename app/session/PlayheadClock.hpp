#pragma once
// The playhead between the player's reports. The player states its position once per video frame
// (30 or 60 times a second, late by however long the event took to arrive); the transport shows it
// 60 times a second. While running, the clock advances with the wall clock from an anchor and leans
// gently towards each report, so the playhead moves evenly, follows the player's own clock over
// time and never steps back; a report far from the clock (a skip in the player) moves it at once,
// and without reports (a player that stalls) it stops a little ahead of the last one.
//
// A plain value: times are passed in, so tests drive it with their own clock. GUI thread.

#include <chrono>

namespace ostraline {

class PlayheadClock {
public:
    using Clock = std::chrono::steady_clock;

    // Reports further from the clock than this (seconds) move it at once.
    static constexpr double jumpThreshold = 0.25;
    // The share of the difference to a report that the clock takes on, and the most it moves for one
    // report (seconds), so that a late or early report barely shows.
    static constexpr double correctionGain = 0.1;
    static constexpr double maximumCorrection = 0.001;
    // How far the clock runs ahead of the last report (or its start) at most, in seconds.
    static constexpr double maximumLead = 0.25;

    // Runs from `position` seconds at `now`.
    void start(double position, Clock::time_point now);
    // Stops at `position`: position() answers it until the next start.
    void hold(double position);
    bool isRunning() const { return running_; }

    // The playhead at `now`: not before what it last answered while running.
    double position(Clock::time_point now);
    // The player said it stood at `reported` seconds at `now`. Ignored while held.
    void report(double reported, Clock::time_point now);

private:
    double predicted(Clock::time_point now) const;

    bool running_ = false;
    double anchorPosition_ = 0;
    Clock::time_point anchorTime_{};
    double lastAnswer_ = 0;
    double lastReport_ = 0;
};

} // namespace ostraline
