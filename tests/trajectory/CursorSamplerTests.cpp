/*
 * Checks how recorded input becomes a drawn cursor. PathSmoother lets a critically damped spring
 * follow the pointer events and gives one point per frame; CursorSampler divides these by the
 * recording's size and looks them up by time, adding click ripples and the fade while the pointer
 * rests. The helpers below build a sampler from a list of events, with defaults of 60 fps, 1920 x
 * 1080 and smoothing 0.7. Expected values are mostly worked out by hand from frame counts and
 * durations.
 */
#include "Fixtures.hpp"
#include "trajectory/CursorSampler.hpp"
#include "trajectory/PathSmoother.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ostraline {
namespace {

using fixtures::click;
using fixtures::event;
using fixtures::move;
using fixtures::recording;
using Kind = InputEvent::Kind;

CursorStyle style(std::optional<double> hideWhenIdle = std::nullopt, bool clickRipple = true,
                  double smoothing = 0.7) {
    // The 1.25 comes back as the scale of a frame, which the frame index test compares.
    return CursorStyle{smoothing, 1.25, true, clickRipple, hideWhenIdle};
}

CursorSampler sampler(std::vector<InputEvent> telemetry, std::optional<double> hideWhenIdle = std::nullopt,
                      bool clickRipple = true, double frameRate = 60, Size size = {1920, 1080}) {
    return CursorSampler(telemetry, recording({}, size, 60, frameRate), style(hideWhenIdle, clickRipple));
}

TEST(PathSmoother, SpringFromSmoothing) {
    struct Case {
        double smoothing;
        double stiffness;
    };
    // Stiffness falls in a straight line, 320 - 260 x smoothing, with smoothing clamped to 0...1:
    // 0.7 gives 320 - 182 = 138. Damping of 2 x sqrt(stiffness) is critical damping for a unit
    // mass, the least that follows without swinging.
    for (const Case& c : std::vector<Case>{{-1, 320}, {0, 320}, {0.5, 190}, {0.7, 138}, {1, 60}, {1.5, 60}}) {
        SCOPED_TRACE(c.smoothing);
        const PathSmoother smoother(c.smoothing);
        EXPECT_NEAR(smoother.stiffness(), c.stiffness, 1e-12);
        EXPECT_DOUBLE_EQ(smoother.damping(), 2 * std::sqrt(c.stiffness));
    }
}

TEST(PathSmoother, TwoEventsOverOneSecond) {
    // The key press lies far off the line between the moves; if it counted as a pointer position,
    // y would leave 0.
    const auto path =
        PathSmoother(0.7).smooth({move(0, 0), event(0.5, Kind::keyPress, 900, 900), move(1, 100)}, 60);
    ASSERT_EQ(path.size(), 61u);
    EXPECT_EQ(path[0], (Point{0, 0}));
    EXPECT_NEAR(path[1].x, 0.132, 0.0005); // the spring's 0.064, moved half a frame on
    // Following 100 px/s, the spring trails by 2 x 100 / sqrt(138), about 17 px, less the 1.7 px
    // covered in the last step, which leaves it near 84.6. The path does not snap to the last
    // event.
    EXPECT_NEAR(path[60].x, 84.647, 0.0005);
    for (const auto& p : path)
        EXPECT_EQ(p.y, 0);
}

TEST(PathSmoother, ShortAndDegenerateInputs) {
    struct Case {
        std::string name;
        std::vector<InputEvent> events;
        double frameRate;
        std::vector<Point> path;
    };
    // A path has round(duration x rate) + 1 points, so two events at one time give a single point,
    // the first location. Input without pointer events gives an empty path, and a rate of 0 hands
    // the locations back as they came.
    const std::vector<Case> cases = {
        {"none", {}, 60, {}},
        {"key presses only", {event(1, Kind::keyPress, 5, 5)}, 60, {}},
        {"one event, unsmoothed", {move(3, 40, 50)}, 60, {{40, 50}}},
        {"two at the same time: one step", {move(2, 10, 10), move(2, 90, 90)}, 60, {{10, 10}}},
        {"no frame rate: locations unchanged", {move(0, 1, 2), move(1, 3, 4)}, 0, {{1, 2}, {3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathSmoother(0.7).smooth(c.events, c.frameRate), c.path);
    }
    // 0.02 s at 60 fps is 1.2 frames, rounded to 1, plus 1: too few points to resample.
    EXPECT_EQ(PathSmoother(0.7).smooth({move(0, 0), move(0.01, 50), move(0.02, 100)}, 60).size(), 2u);
}

// A single semi-implicit Euler step per frame diverges once sqrt(stiffness) / frameRate passes about
// 0.83; such slow frames are split into sub-steps, the usual rates are not.
TEST(PathSmoother, StaysFiniteAtLowFrameRates) {
    // At smoothing 0 sqrt(stiffness) is about 17.9, so even 20 fps gives 0.89 and needs sub-steps.
    // At 0.7 it is about 11.7: 12 fps gives 0.98 and needs them too, while 20 fps gives 0.59 and
    // does not.
    for (double rate : {1.0, 5.0, 12.0, 20.0}) {
        for (double smoothing : {0.0, 0.7}) {
            SCOPED_TRACE(std::to_string(rate) + " fps, smoothing " + std::to_string(smoothing));
            const auto path =
                PathSmoother(smoothing).smooth({move(0, 0), move(60, 600), move(120, 600)}, rate);
            ASSERT_EQ(path.size(), static_cast<std::size_t>(120 * rate + 1));
            for (const auto& p : path)
                ASSERT_TRUE(std::isfinite(p.x));
            // Following a target moving at 10 px/s, the spring lags by about 2 x 10 / sqrt(stiffness).
            EXPECT_NEAR(path[static_cast<std::size_t>(60 * rate)].x, 600, 20);
            // The target has stood still for the last 60 s, so the lag allowed for above must be
            // gone.
            EXPECT_NEAR(path.back().x, 600, 0.5);
        }
    }
}

TEST(PathSmoother, UsualFrameRatesTakeOneStepPerFrame) {
    // The plain one-step spring, then the half-frame resampling, at the stiffest setting.
    for (double rate : {24.0, 30.0, 60.0}) {
        SCOPED_TRACE(rate);
        // The slowest rate here, 24 fps, gives sqrt(320) / 24, about 0.75, which is still under
        // the limit for a single step.
        const double k = 320, c = 2 * std::sqrt(k), dt = 1 / rate;
        std::vector<double> spring;
        double x = 0, v = 0;
        const int n = static_cast<int>(std::round(2 / dt)) + 1;
        for (int i = 0; i < n; ++i) {
            const double t = dt * i;
            const double target = t >= 1 ? 100 : 100 * t;
            // The velocity is updated first and the position then uses the new value. Swapping the
            // two lines would give another path, and the near-exact comparison below would fail.
            v += ((target - x) * k - v * c) * dt;
            x += v * dt;
            spring.push_back(x);
        }
        const auto path = PathSmoother(0).smooth({move(0, 0), move(1, 100), move(2, 100)}, rate);
        ASSERT_EQ(path.size(), spring.size());
        // A point inside the path is the cubic midpoint between its own spring sample and the
        // next, from four neighbours with weights that sum to 16. The last point has no samples
        // after it and stays as the spring left it.
        EXPECT_DOUBLE_EQ(path[5].x, (-spring[4] + 9 * spring[5] + 9 * spring[6] - spring[7]) / 16);
        EXPECT_DOUBLE_EQ(path.back().x, spring.back());
    }
}

TEST(CursorSampler, BuildsFromPointerEventsOnly) {
    // The key press at 0.5 s does not move the start, which is the first move at 1 s. From there
    // to the last click at 3 s are 2 x 60 + 1 = 121 frames. The release at 1.6 s is not counted as
    // a click.
    const CursorSampler s =
        sampler({event(0.5, Kind::keyPress, 7, 7), move(1, 960, 540), click(1.5, 480, 270),
                 event(1.6, Kind::up, 480, 270), click(3, 0, 1080)});
    EXPECT_FALSE(s.isEmpty());
    EXPECT_EQ(s.startTime(), 1);
    EXPECT_EQ(s.frameRate(), 60);
    EXPECT_EQ(s.positions().size(), 121u);
    EXPECT_EQ(s.positions().front(), (Point{0.5, 0.5}));
    EXPECT_EQ(s.clicks(), (std::vector<double>{1.5, 3}));
    // Divided by the recording's size, 480 of 1920 and 270 of 1080 are 0.25 each. Click positions
    // are the recorded ones, not points of the smoothed path.
    EXPECT_EQ(s.clickPositions(), (std::vector<Point>{{0.25, 0.25}, {0, 1}}));
    EXPECT_TRUE(s.idleGaps().empty());
}

TEST(CursorSampler, NoPointerEventsMeansNoFrames) {
    for (const auto& telemetry : {std::vector<InputEvent>{}, std::vector{event(1, Kind::keyPress, 5, 5)}}) {
        const CursorSampler s = sampler(telemetry, 3.0);
        EXPECT_TRUE(s.isEmpty());
        EXPECT_EQ(s.startTime(), 0);
        EXPECT_FALSE(s.frame(1).has_value());
        EXPECT_TRUE(s.idleGaps().empty());
    }
}

TEST(CursorSampler, FrameRateAndSizeGuards) {
    // A rate of 1 or less becomes 1; a size of 1 or less divides by 1.
    const CursorSampler s = sampler({move(0, 10, 20), move(4, 30, 40)}, std::nullopt, true, 0.5, {0, 0});
    EXPECT_EQ(s.frameRate(), 1);
    ASSERT_EQ(s.positions().size(), 5u);
    EXPECT_EQ(s.positions().front(), (Point{10, 20}));
    for (const auto& p : s.positions())
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    // A single event makes a path of one point, so times before, at and after it find the same
    // position.
    const CursorSampler single = sampler({move(2, 960, 270)});
    for (double t : {0.0, 2.0, 100.0})
        EXPECT_EQ(single.frame(t)->position, (Point{0.5, 0.25}));
}

TEST(CursorSampler, FrameIndexRoundsHalvesAwayAndClamps) {
    // At 4 fps from 1 s to 3 s there are 9 positions, with index (t - 1) x 4 before rounding.
    const CursorSampler s = sampler({move(1, 0), move(2, 100), move(3, 100)}, std::nullopt, false, 4, {1, 1});
    ASSERT_EQ(s.startTime(), 1);
    ASSERT_EQ(s.positions().size(), 9u);
    struct Case {
        double t;
        std::size_t index;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1.625 s falls on 2.5 and rounds to 3, 1.6 s on 2.4 and rounds to 2, and 0.8 s on -0.8, which
    // is clamped to 0. Converting a NaN or an infinity to an integer is undefined in C++, so such
    // times must be dealt with before the conversion.
    for (const Case& c : std::vector<Case>{
             {1.625, 3}, {1.6, 2}, {0.8, 0}, {1, 0}, {2.9, 8}, {50, 8}, {nan, 0}, {-inf, 0}, {inf, 8}}) {
        SCOPED_TRACE(c.t);
        const auto frame = s.frame(c.t);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->position, s.positions()[c.index]);
        EXPECT_EQ(frame->scale, 1.25);
        EXPECT_EQ(frame->opacity, 1);
    }
}

TEST(CursorSampler, ClickRipple) {
    const CursorSampler s = sampler({move(0, 0), click(1, 960, 540), click(1.2, 480, 270), move(5, 0)});
    struct Case {
        double t;
        double progress;
        Point position;
    };
    // A ripple lasts 0.45 s, so the click at 1 s is halfway at 1.225 s. At 1.4 s both ripples
    // would be running and the older shows; it ends at 1.45 s, so at 1.5 s the newer one is
    // already 0.3 s old. It ends at 1.65 s, and from then on a progress of -1 at the origin means
    // no ripple.
    const std::vector<Case> cases = {
        {0.99, -1, {0, 0}},
        {1.0, 0, {0.5, 0.5}},
        {1.225, 0.5, {0.5, 0.5}},
        // The older ripple is shown until it ends, then the newer one part-way through.
        {1.4, 0.4 / 0.45, {0.5, 0.5}},
        {1.5, 0.3 / 0.45, {0.25, 0.25}},
        {1.66, -1, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto frame = s.frame(c.t);
        ASSERT_TRUE(frame.has_value());
        EXPECT_NEAR(frame->rippleProgress, c.progress, 1e-9);
        EXPECT_EQ(frame->ripplePosition, c.position);
    }
    const CursorSampler single = sampler({move(0, 0), click(1, 960, 540), move(5, 0)});
    EXPECT_EQ(single.frame(1.46)->rippleProgress, -1);

    const CursorSampler off = sampler({move(0, 0), click(1, 960, 540), move(5, 0)}, std::nullopt, false);
    EXPECT_EQ(off.frame(1.1)->rippleProgress, -1);
    EXPECT_EQ(off.frame(1.1)->ripplePosition, (Point{0, 0}));
}

TEST(CursorSampler, IdleFade) {
    const double untilTheEnd = std::numeric_limits<double>::max();
    struct Case {
        std::string name;
        std::vector<InputEvent> telemetry;
        std::optional<double> hideWhenIdle;
        std::vector<CursorSampler::IdleGap> gaps;
        std::vector<std::pair<double, double>> opacity; // (time, opacity)
    };
    // The pointer stops at 10 s, but events go on in the same place. These prove it rested; with
    // the events ending at the last move, as in the third case below, no gap is made.
    std::vector<InputEvent> restingAfterTen{move(9, 0), move(10, 100)};
    for (int t = 11; t <= 20; ++t)
        restingAfterTen.push_back(move(t, 100));
    // The steps add up to 20 px, yet the pointer counts as resting from the first event on.
    std::vector<InputEvent> drifting;
    for (int t = 0; t <= 10; ++t)
        drifting.push_back(move(t, t * 2.0)); // 2 px per event: never moving

    // A gap opens 3 s after the last movement and closes at the next. Opacity falls over its first
    // 0.25 s and rises over its last 0.25 s, so for 4...6 s it is 0.5 at 4.125 s and 5.875 s. A
    // gap of 0.4 s is too short for both: in its middle, 0.2 s from either end, opacity gets down
    // to 1 - 0.2 / 0.25 = 0.2. In the key press case the move at 5 s repeats the old location, so
    // it does not end the rest.
    const std::vector<Case> cases = {
        {"gap between moves",
         {move(1, 0), move(6, 100)},
         3.0,
         {{4, 6}},
         {{3.9, 1}, {4, 1}, {4.125, 0.5}, {4.25, 0}, {5, 0}, {5.75, 0}, {5.875, 0.5}, {6, 1}}},
        {"rest until the end",
         restingAfterTen,
         3.0,
         {{13, untilTheEnd}},
         {{12.9, 1}, {13.125, 0.5}, {13.25, 0}, {1e6, 0}}},
        {"no events after the last move", {move(9, 0), move(10, 100)}, 3.0, {}, {{20, 1}}},
        {"short gap only dims", {move(0, 0), move(3.4, 100)}, 3.0, {{3, 3.4}}, {{3.2, 0.2}}},
        {"drift of 2 px is rest", drifting, 3.0, {{3, untilTheEnd}}, {{3.25, 0}}},
        {"key presses are not movement",
         {move(0, 0), event(2, Kind::keyPress, 500, 500), move(5, 0)},
         3.0,
         {{3, untilTheEnd}},
         {{4, 0}}},
        {"no idle fade", {move(1, 0), move(60, 100)}, std::nullopt, {}, {{30, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CursorSampler s = sampler(c.telemetry, c.hideWhenIdle);
        EXPECT_EQ(s.idleGaps(), c.gaps);
        for (const auto& [t, opacity] : c.opacity)
            EXPECT_NEAR(s.frame(t)->opacity, opacity, 1e-9) << t;
    }
}

TEST(CursorSampler, PointerPathWithAGapAndSlowRate) {
    // A replacement movie at 5 fps: ten seconds without telemetry between two bursts of moves.
    std::vector<InputEvent> telemetry;
    for (int i = 0; i <= 10; ++i)
        telemetry.push_back(move(i * 0.1, 100 + i * 10, 100));
    for (int i = 0; i <= 10; ++i)
        telemetry.push_back(move(11 + i * 0.1, 1800, 900 - i * 10));
    // Made directly because sampler() has no argument for the smoothing. Smoothing 0 is the
    // stiffest spring, which at 5 fps gives sqrt(320) / 5, about 3.6, far over the one-step limit.
    const CursorSampler s(telemetry, recording({}, {1920, 1080}, 60, 5), style(3.0, true, 0));
    // From 0 s to 12 s at 5 fps: 60 frames and the first one. The silent ten seconds get positions
    // as well.
    EXPECT_EQ(s.positions().size(), 61u);
    for (const auto& p : s.positions())
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_NEAR(s.frame(12)->position.x, 1800.0 / 1920, 0.01);
    EXPECT_NEAR(s.frame(12)->position.y, 800.0 / 1080, 0.01);
    // Idle from 1 + 3 s until the jump at 11 s.
    ASSERT_EQ(s.idleGaps().size(), 1u);
    EXPECT_NEAR(s.idleGaps()[0].start, 4, 1e-12);
    EXPECT_EQ(s.idleGaps()[0].end, 11);
}

} // namespace
} // namespace ostraline
