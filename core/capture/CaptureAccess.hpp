#pragma once
// What this desktop lets a recording use, asked of the X server and the sound server the way a
// recording would use them, without recording anything. Each call makes its own connections and
// holds nothing afterwards, so it may be called from any thread.

#include <chrono>
#include <string>

namespace ostraline {

class CaptureAccess {
public:
    // What the sound server offers as a microphone.
    enum class Microphone {
        available, // it lists a capture source that is not the monitor of an output
        refused,   // it refuses this client access
        missing,   // no sound server answers, or it lists no such source
    };

    // Whether the named display (empty: $DISPLAY) can be recorded: an X server answers and hands
    // over a shared-memory grab of its first monitor, as a recording takes them.
    static bool canCaptureScreen(const std::string& displayName = {});

    // Asks the default sound server (PULSE_SERVER, else the user's) for its capture sources,
    // waiting at most `timeout` for its answers; never starts a server.
    static Microphone microphone(std::chrono::milliseconds timeout = std::chrono::seconds(2));
};

} // namespace ostraline
