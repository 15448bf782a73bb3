/*
 * Opens an xcb connection, selects the screen the display name asks for, and works out which
 * rectangle of it belongs to the first monitor. The constructor either sets both connection_ and
 * screen_ or throws, which is why firstMonitor() can use them without null checks. screen_ points
 * into setup data owned by the connection, so it must not outlive connection_.
 */
#include "capture/XConnection.hpp"

#include "capture/CaptureError.hpp"

#include <cstdlib>
#include <xcb/randr.h>

namespace ostraline {

XConnection::XConnection(const std::string& displayName) {
    const char* name = displayName.empty() ? nullptr : displayName.c_str();
    if (name == nullptr) {
        const char* fromEnvironment = std::getenv("DISPLAY");
        if (fromEnvironment == nullptr || *fromEnvironment == '\0')
            throw CaptureError(CaptureError::Kind::noDisplayAvailable);
    }
    int screenNumber = 0;
    connection_.reset(xcb_connect(name, &screenNumber));
    // xcb_connect reports failure through an error state on a non-null object, so the null test
    // alone would not catch an unreachable server.
    if (!connection_ || xcb_connection_has_error(connection_.get()) != 0)
        throw CaptureError(CaptureError::Kind::noDisplayAvailable);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    // A display name such as ":0.1" gives screenNumber 1, so the iterator advances once.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0 || screens.data == nullptr)
        throw CaptureError(CaptureError::Kind::noDisplayAvailable);
    screen_ = screens.data;
}

ScreenRect XConnection::firstMonitor() const {
    ScreenRect whole{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(get(), &xcb_randr_id);
    if (randr == nullptr || !randr->present) return whole;
    const XReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(get(), xcb_randr_query_version(get(), 1, 5), nullptr));
    // The monitor request needs RandR 1.5; a server answering 1.4 gets the whole screen.
    if (!version || (version->major_version <= 1 && version->minor_version < 5)) return whole;
    const XReply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(get(), xcb_randr_get_monitors(get(), root(), 1), nullptr));
    if (!reply) return whole;
    ScreenRect chosen = whole;
    bool found = false;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& monitor = *it.data;
        if (monitor.width == 0 || monitor.height == 0) continue;
        // The first non-empty monitor is provisional: a later primary replaces it and ends the
        // search.
        if (!found || monitor.primary) {
            chosen = {monitor.x, monitor.y, monitor.width, monitor.height};
            found = true;
            if (monitor.primary) break;
        }
    }
    return chosen;
}

} // namespace ostraline
