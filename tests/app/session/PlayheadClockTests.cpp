// The playhead between the player's reports, driven by a clock of the test's own.

#include "session/PlayheadClock.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace ostraline::test {
namespace {

using Clock = PlayheadClock::Clock;

Clock::time_point at(double seconds) {
    return Clock::time_point{} +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

TEST(PlayheadClock, RunsEvenlyThroughLateNoisyReportsAndNeverBack) {
    // The player reports each 30 fps frame 0 to 12 ms late; the playhead is read 60 times a second.
    PlayheadClock clock;
    clock.start(2.0, at(10));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lateness(0, 0.012);
    double previous = 2.0;
    double worst = 0;
    int frame = 0;
    for (int tick = 1; tick <= 600; ++tick) {
        const double now = tick / 60.0;
        while ((frame + 1) / 30.0 <= now) {
            ++frame;
            clock.report(2.0 + frame / 30.0, at(10 + frame / 30.0 + lateness(random)));
        }
        const double position = clock.position(at(10 + now));
        EXPECT_GE(position, previous);
        previous = position;
        if (tick > 120) worst = std::max(worst, std::abs(position - (2.0 + now)));
    }
    EXPECT_LT(worst, 0.01) << "the playhead strays from the wall clock";
}

TEST(PlayheadClock, FollowsAPlayerThatRunsSlowAndJumpsWithIt) {
    PlayheadClock clock;
    clock.start(0, at(0));
    // A player running 1 % slow: the clock leans towards it.
    for (int i = 1; i <= 300; ++i)
        clock.report(i / 30.0 * 0.99, at(i / 30.0));
    EXPECT_NEAR(clock.position(at(10.0)), 9.9, 0.02);

    // A report far away moves the playhead at once, even back.
    clock.report(3.0, at(10.0));
    EXPECT_DOUBLE_EQ(clock.position(at(10.0)), 3.0);
    EXPECT_NEAR(clock.position(at(10.1)), 3.1, 1e-9);
}

TEST(PlayheadClock, StopsALittleAheadOfAPlayerThatStalls) {
    PlayheadClock clock;
    clock.start(1.0, at(0));
    clock.report(1.1, at(0.1));
    EXPECT_NEAR(clock.position(at(5.0)), 1.1 + PlayheadClock::maximumLead, 1e-9);
}

TEST(PlayheadClock, WhileHeldItAnswersTheHeldPositionAndIgnoresReports) {
    PlayheadClock clock;
    clock.hold(4.2);
    clock.report(9.0, at(1));
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(clock.position(at(100)), 4.2);
}

} // namespace
} // namespace ostraline::test
