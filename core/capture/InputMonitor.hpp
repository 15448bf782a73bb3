#pragma once
// Records the user's input while a recording runs: pointer moves, left-button presses, releases
// and drags, scrolls and key presses (not of modifier keys alone), with the pointer position at each event in
// root-window pixels (top-left origin). Listens through the X RECORD extension, which never changes what
// other clients receive; when the server offers no RECORD it polls the pointer 120 times a second
// and records only moves. Event times are seconds on CLOCK_MONOTONIC since start().
//
// start() and stop() are called from one thread (the capturer's); listening runs on a thread of
// the monitor's own with its own X connections.

#include "model/InputEvent.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostraline {

class InputMonitor {
public:
    // Listens on the named display, or on $DISPLAY when the name is empty.
    explicit InputMonitor(std::string displayName = {});
    ~InputMonitor();
    InputMonitor(const InputMonitor&) = delete;
    InputMonitor& operator=(const InputMonitor&) = delete;

    // Whether the display offers a source of every input event (RECORD 1.13): then clicks,
    // drags, scrolls and key presses are recorded; otherwise only polled positions. False when
    // no X server can be reached.
    static bool isEventTapPermitted(const std::string& displayName = {});

    // Clears the events and begins listening; returns once the listener is installed. A start
    // while listening restarts. Throws CaptureError::noDisplayAvailable without an X server.
    void start();
    // Ends listening and returns the events recorded since start(), in order. The events stay
    // held: a second stop returns them again; a stop without a start returns none.
    std::vector<InputEvent> stop();

    // CLOCK_MONOTONIC nanoseconds of the last start(); event times count from here.
    std::int64_t startedAt() const;
    // Whether the running (or last) listening is the 120 Hz poller.
    bool isPolling() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostraline
