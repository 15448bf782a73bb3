#pragma once
// One connection to the X server with its default screen. Each thread that talks to the server
// (grabber, input listener, poller) holds its own connection, so none waits on another's replies.
// Internal to the capture library, which keeps xcb to itself.
#ifndef OSTRALINE_INSIDE_CAPTURE
#error "capture/XConnection.hpp is internal to ostraline::capture"
#endif

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace ostraline {

// Owns what xcb hands out for the caller to free: a reply, or an error of a checked request.
struct FreeXcbMemory {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T> using XReply = std::unique_ptr<T, FreeXcbMemory>;

struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class XConnection {
public:
    // Connects to the named display, or to $DISPLAY when the name is empty. Throws
    // CaptureError::noDisplayAvailable when no X server can be reached.
    explicit XConnection(const std::string& displayName = {});

    xcb_connection_t* get() const { return connection_.get(); }
    xcb_window_t root() const { return screen_->root; }
    const xcb_screen_t& screen() const { return *screen_; }
    // Whether the connection still works (false once the server went away).
    bool isAlive() const { return xcb_connection_has_error(connection_.get()) == 0; }

    // The first monitor: the primary RandR monitor, else the first one listed, else the whole
    // screen. Coordinates are root-window pixels.
    ScreenRect firstMonitor() const;

private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    const xcb_screen_t* screen_ = nullptr;
};

} // namespace ostraline
