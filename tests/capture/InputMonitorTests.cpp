/*
 * Drives a private X server with xdotool and compares what the input monitor returns with what was
 * done. The main test notes the time around every command, then checks kind, position and time of
 * each event against the command that caused it. Another takes the RECORD extension away and
 * expects sampled pointer positions instead. The rest cover a monitor that was not started and a
 * display that does not exist.
 */
#include "TestProcesses.hpp"
#include "capture/CaptureError.hpp"
#include "capture/InputMonitor.hpp"
#include "capture/MonotonicClock.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace ostraline {
namespace {

using Kind = InputEvent::Kind;

// Reads the clock that startedAt() is compared with, so the result is on the same scale as an
// event's time.
double secondsSince(std::int64_t start) {
    return static_cast<double>(monotonicNanoseconds() - start) / 1e9;
}

TEST(InputMonitor, RecordsEachKindAtThePointerPositionAndTime) {
    test::PrivateXServer x;
    ASSERT_TRUE(x.isRunning());
    ASSERT_TRUE(InputMonitor::isEventTapPermitted(x.name()));
    // Placed before the monitor starts, so this jump is not among the events and the relative
    // moves below begin from a known point.
    ASSERT_EQ(x.xdotool({"mousemove", "100", "100"}), 0);

    InputMonitor monitor(x.name());
    monitor.start();
    EXPECT_FALSE(monitor.isPolling());
    const std::int64_t started = monitor.startedAt();

    struct Step {
        std::vector<std::string> command;
        std::vector<std::pair<Kind, Point>> expected;
    };
    // The steps build on each other: the pointer goes from 100,100 to 110,100 and then to 130,105,
    // and the second move is a drag only because button 1 is still held. Reordering them changes
    // the expected positions and kinds.
    const std::vector<Step> steps = {
        {{"mousemove_relative", "10", "0"}, {{Kind::move, {110, 100}}}},
        {{"click", "1"}, {{Kind::down, {110, 100}}, {Kind::up, {110, 100}}}},
        {{"mousedown", "1"}, {{Kind::down, {110, 100}}}},
        {{"mousemove_relative", "20", "5"}, {{Kind::drag, {130, 105}}}},
        {{"mouseup", "1"}, {{Kind::up, {130, 105}}}},
        {{"click", "3"}, {}}, // other buttons are not recorded
        {{"click", "5"}, {{Kind::scroll, {130, 105}}}},
        {{"key", "a"}, {{Kind::keyPress, {130, 105}}}}, // the release is not recorded
        {{"key", "shift"}, {}},                         // nor a modifier alone
        {{"key", "ctrl+c"}, {{Kind::keyPress, {130, 105}}}},
    };
    std::vector<std::pair<double, double>> windows;
    for (const auto& step : steps) {
        // An event must fall between the moments just before and just after its command ran.
        const double before = secondsSince(started);
        ASSERT_EQ(x.xdotool(step.command), 0);
        windows.emplace_back(before, secondsSince(started));
    }
    // No wait for the events to come: stop() returns every event the server handled before it.
    const std::vector<InputEvent> events = monitor.stop();

    std::vector<std::pair<Kind, Point>> expected;
    std::vector<std::pair<double, double>> expectedWindows;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Flattens the steps into one entry per event. A click yields two entries sharing one
        // window, and a step that records nothing adds none, so a stray event shows up as a wrong
        // count.
        for (const auto& e : steps[i].expected) {
            expected.push_back(e);
            expectedWindows.push_back(windows[i]);
        }
    }
    // Stops the test on a mismatch, since the loop indexes all lists by the same position.
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, expected[i].first);
        EXPECT_EQ(events[i].location, expected[i].second);
        // Server stamps have millisecond resolution.
        EXPECT_GE(events[i].time, expectedWindows[i].first - 0.002);
        EXPECT_LE(events[i].time, expectedWindows[i].second + 0.002);
        if (i > 0) {
            EXPECT_GE(events[i].time, events[i - 1].time);
        }
    }
    // A second stop returns the same events.
    EXPECT_EQ(monitor.stop(), events);

    // A new start clears the list.
    monitor.start();
    EXPECT_TRUE(monitor.stop().empty());
}

TEST(InputMonitor, PollsOnlyPositionsWithoutRecord) {
    test::PrivateXServer x(640, 360, {"-extension", "RECORD"});
    ASSERT_TRUE(x.isRunning());
    EXPECT_FALSE(InputMonitor::isEventTapPermitted(x.name()));
    ASSERT_EQ(x.xdotool({"mousemove", "40", "30"}), 0);

    InputMonitor monitor(x.name());
    monitor.start();
    EXPECT_TRUE(monitor.isPolling());
    // The pointer rests here at its first place and after the jump at its second, so both ends of
    // the list are known.
    test::recordFor(std::chrono::milliseconds(250));
    ASSERT_EQ(x.xdotool({"mousemove", "200", "100"}), 0);
    test::recordFor(std::chrono::milliseconds(250));
    const std::vector<InputEvent> events = monitor.stop();

    // (That server also lacks XTEST, so the pointer is only warped.) About 120 a second, every one a move,
    // repeated while the pointer rests.
    EXPECT_GT(events.size(), 45u);
    // Half a second at 120 a second is about 60 events; the limits leave a quarter either way for
    // a busy machine.
    EXPECT_LT(events.size(), 75u);
    for (const InputEvent& event : events)
        EXPECT_EQ(event.kind, Kind::move);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().location, (Point{40, 30}));
    EXPECT_EQ(events.back().location, (Point{200, 100}));
    EXPECT_GE(events.front().time, 0.0);
    EXPECT_LT(events.front().time, 0.05);
}

TEST(InputMonitor, StopWithoutStartReturnsNothing) {
    InputMonitor monitor(":0.invalid");
    EXPECT_TRUE(monitor.stop().empty());
}

TEST(InputMonitor, NoDisplayIsReported) {
    EXPECT_FALSE(InputMonitor::isEventTapPermitted("/nonexistent/socket:0"));
    // Built outside the try block: the constructor must accept a bad display name, and the error
    // has to come from start().
    InputMonitor monitor("/nonexistent/socket:0");
    try {
        monitor.start();
        FAIL() << "started without an X server";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::noDisplayAvailable);
    }
}

} // namespace
} // namespace ostraline
