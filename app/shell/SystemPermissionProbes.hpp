#pragma once
// The permission states of this desktop, asked of the real services each time:
// - screen recording: granted when the session is X11 and its screen can be grabbed as a recording
//   grabs it; a Wayland session is never granted (its X server shows only its own X clients);
// - accessibility: granted when the X server offers RECORD, the input source of click and key
//   telemetry;
// - microphone: granted when the sound server lists an input source, denied when it refuses this
//   client;
// - speech: granted when a complete speech recognition model is installed.
// Anything else reads notAsked: the desktop does not tell a refusal from something never set up.
// GUI thread; each answer takes a few milliseconds (the sound server is waited for at most 2 s).

#include "shell/PermissionProbes.hpp"

#include <filesystem>
#include <string>

namespace ostraline {

class SystemPermissionProbes : public PermissionProbes {
public:
    struct Options {
        // The X display (empty: $DISPLAY), the one the recording uses.
        std::string display;
        // Where speech models are installed (empty: the system's folder).
        std::filesystem::path speechModels;
    };

    SystemPermissionProbes();
    explicit SystemPermissionProbes(Options options);

    Permissions::State stateOf(Permissions::Item item) override;
    // A Wayland session.
    bool needsX11Session() override { return isWaylandSession(); }

    // Whether the desktop session is Wayland: XDG_SESSION_TYPE says so, or, where it is not set,
    // WAYLAND_DISPLAY is.
    static bool isWaylandSession();

private:
    Permissions::State probe(Permissions::Item item) const;
    Options options_;
};

} // namespace ostraline
