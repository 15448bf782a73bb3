/*
 * Gathers input events from an X server on a background thread and hands them back as one timed
 * list. start() first tries startRecord(), whose listener decodes the server's event stream; if
 * that returns false, startPolling() runs a listener that samples the pointer instead. Both
 * listeners add to the same list through append(), which holds the lock. Ending a session joins
 * the listener before its connections or the start time are touched again, so the fields it reads
 * without a lock are set before it is launched.
 */
#include "capture/InputMonitor.hpp"

#include "capture/CaptureError.hpp"
#include "capture/MonotonicClock.hpp"
#include "capture/XConnection.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <xcb/record.h>

namespace ostraline {

namespace {

// Nanoseconds between two polls: 8,333,333, about 8.3 ms.
constexpr std::int64_t pollInterval = 1'000'000'000 / 120;
constexpr std::uint8_t recordFromServer = 0;
constexpr std::uint8_t recordStartOfData = 4;
constexpr std::uint8_t recordEndOfData = 5;
constexpr std::uint16_t button1Mask = XCB_BUTTON_MASK_1;

// The extension data belongs to the connection's own cache in xcb and must not be freed, so it
// stays a raw pointer while the version reply is owned by an XReply. Versions 1.13 and 2.0 pass,
// 1.12 does not.
bool offersRecord(const XConnection& connection) {
    xcb_connection_t* c = connection.get();
    const xcb_query_extension_reply_t* record = xcb_get_extension_data(c, &xcb_record_id);
    if (record == nullptr || !record->present) return false;
    const XReply<xcb_record_query_version_reply_t> version(
        xcb_record_query_version_reply(c, xcb_record_query_version(c, 1, 13), nullptr));
    return version && (version->major_version > 1 || version->minor_version >= 13);
}

// The CLOCK_MONOTONIC time of an event from its server timestamp. A local X server stamps events
// with CLOCK_MONOTONIC milliseconds; the stamp is taken only when it lies in the last few seconds
// before arrival, otherwise (a remote server, another clock) the arrival time stands in.
std::int64_t eventTime(std::uint32_t serverMilliseconds, std::int64_t arrival) {
    const auto arrivalMilliseconds = static_cast<std::uint32_t>(arrival / 1'000'000);
    // Server stamps are 32 bits wide and wrap after about 49.7 days. Subtracting unsigned values
    // and reading the result as signed survives the wrap: arrival 4 less stamp 4294967290 gives an
    // age of 10 ms. A stamp ahead of the arrival gives a negative age and is refused.
    const auto age = static_cast<std::int32_t>(arrivalMilliseconds - serverMilliseconds);
    if (age < 0 || age > 5000) return arrival;
    // The age is taken from the full 64-bit arrival, which restores the high bits the stamp lacks.
    // An arrival at 10,000,400,000 ns with an age of 10 ms gives 9,990,000,000 ns.
    return (arrival / 1'000'000 - age) * 1'000'000;
}

} // namespace

struct InputMonitor::Impl {
    std::string displayName;

    std::mutex lock; // guards events
    std::vector<InputEvent> events;

    // Atomic because start() writes it on the caller's thread while the listener subtracts it from
    // event times.
    std::atomic<std::int64_t> startedAt{0};
    bool polling = false;
    // Set last in start(), so it stays false when starting throws and a later stopListening() does
    // nothing.
    bool listening = false;
    // Runs either recordLoop() or pollLoop(), never both; `polling` tells which way to end it.
    std::thread listener;
    std::atomic<bool> stopPolling{false};

    // RECORD: the control connection makes and ends the context; the data connection only
    // waits for the recorded events.
    std::optional<XConnection> control;
    std::optional<XConnection> data;
    xcb_record_context_t context = 0;
    bool buttonHeld = false; // listener thread only
    // Keycodes of Shift, Control, Alt and the like: their presses are modifier changes, which are
    // not recorded as key presses.
    std::set<std::uint8_t> modifierKeys;

    void append(InputEvent::Kind kind, std::int64_t at, double x, double y) {
        const double time = static_cast<double>(at - startedAt.load()) / 1e9;
        std::lock_guard guard(lock);
        events.push_back(InputEvent{time, kind, Point{x, y}});
    }

    void handleCoreEvent(const std::uint8_t* bytes, std::int64_t arrival) {
        // Key, button and motion events share one layout.
        const auto* event = reinterpret_cast<const xcb_motion_notify_event_t*>(bytes);
        // The top bit marks events sent by another client, so it is masked off before the type is
        // compared.
        const std::uint8_t type = event->response_type & 0x7f;
        const std::uint8_t detail = event->detail;
        std::optional<InputEvent::Kind> kind;
        switch (type) {
        case XCB_BUTTON_PRESS:
            if (detail == 1) {
                kind = InputEvent::Kind::down;
                buttonHeld = true;
            } else if (detail >= 4 && detail <= 7) {
                // Only the press counts, so one wheel notch, which sends a press and a release,
                // gives one scroll event.
                kind = InputEvent::Kind::scroll; // wheel and its horizontal buttons
            }
            break;
        case XCB_BUTTON_RELEASE:
            if (detail == 1) {
                kind = InputEvent::Kind::up;
                buttonHeld = false;
            }
            break;
        case XCB_MOTION_NOTIFY:
            // The state mask catches a button that was already down when listening began, for
            // which no press was seen.
            kind = (buttonHeld || (event->state & button1Mask) != 0) ? InputEvent::Kind::drag
                                                                     : InputEvent::Kind::move;
            break;
        case XCB_KEY_PRESS:
            if (modifierKeys.count(detail) == 0) kind = InputEvent::Kind::keyPress;
            break;
        default:
            break; // key releases and other buttons are not recorded
        }
        if (kind) append(*kind, eventTime(event->time, arrival), event->root_x, event->root_y);
    }

    // Enabling the context is one request with many replies, so the same cookie is waited on again
    // and again. The promise is settled exactly once: true at the start of data, or false if the
    // loop ends before it, so that startRecord() gets an answer either way.
    void recordLoop(std::promise<bool> ready) {
        xcb_connection_t* c = data->get();
        const xcb_record_enable_context_cookie_t cookie = xcb_record_enable_context(c, context);
        xcb_flush(c);
        bool announced = false;
        for (;;) {
            const XReply<xcb_record_enable_context_reply_t> reply(
                xcb_record_enable_context_reply(c, cookie, nullptr));
            if (!reply) break; // the server went away
            const std::int64_t arrival = monotonicNanoseconds();
            const std::uint8_t category = reply->category;
            if (category == recordStartOfData && !announced) {
                announced = true;
                ready.set_value(true);
            } else if (category == recordFromServer) {
                const std::uint8_t* bytes = xcb_record_enable_context_data(reply.get());
                const int length = xcb_record_enable_context_data_length(reply.get());
                // One reply can hold several events back to back; a tail shorter than 32 bytes is
                // left alone.
                for (int offset = 0; offset + 32 <= length;) {
                    const std::uint8_t type = bytes[offset] & 0x7f;
                    int size = 32;
                    if (type == XCB_GE_GENERIC) {
                        std::uint32_t extra = 0;
                        std::memcpy(&extra, bytes + offset + 4, sizeof extra);
                        // Generic events carry extra data counted in 4-byte units: a count of 2
                        // makes the event 40 bytes long. Stepping by 32 would read the next event
                        // from the middle of this one.
                        size += static_cast<int>(extra * 4);
                    } else {
                        handleCoreEvent(bytes + offset, arrival);
                    }
                    offset += size;
                }
            }
            if (category == recordEndOfData) break;
        }
        if (!announced) ready.set_value(false);
    }

    // Returns false when RECORD cannot be used, which makes start() fall back to polling, and
    // throws when a connection cannot be made. Both connections are closed in each of these cases.
    bool startRecord() {
        try {
            control.emplace(displayName);
            if (!offersRecord(*control)) {
                control.reset();
                return false;
            }
            data.emplace(displayName);
        } catch (const CaptureError&) {
            control.reset();
            data.reset();
            throw;
        }
        xcb_connection_t* c = control->get();
        modifierKeys.clear();
        if (const XReply<xcb_get_modifier_mapping_reply_t> mapping(
                xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
            mapping) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
            for (int i = 0; i < xcb_get_modifier_mapping_keycodes_length(mapping.get()); ++i)
                if (codes[i] != 0) modifierKeys.insert(codes[i]);
        }
        context = xcb_generate_id(c);
        xcb_record_range_t range{};
        range.device_events.first = XCB_KEY_PRESS;
        range.device_events.last = XCB_MOTION_NOTIFY;
        const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
        // Waiting for the check also ensures the server has made the context before the data
        // connection enables it, since requests on separate connections have no order between
        // them.
        if (XReply<xcb_generic_error_t>(xcb_request_check(
                c, xcb_record_create_context_checked(c, context, 0, 1, 1, &clients, &range)))) {
            control.reset();
            data.reset();
            return false;
        }
        buttonHeld = false;
        std::promise<bool> ready;
        std::future<bool> installed = ready.get_future();
        listener =
            std::thread([this, promise = std::move(ready)]() mutable { recordLoop(std::move(promise)); });
        // get() is reached only once the future is ready, so a silent server costs five seconds
        // here.
        if (installed.wait_for(std::chrono::seconds(5)) != std::future_status::ready || !installed.get()) {
            stopRecord();
            return false;
        }
        return true;
    }

    // The order matters: disabling the context on the control connection ends the stream the
    // listener is blocked on, the join then waits for it to finish, and only afterwards are the
    // context freed and the data connection closed.
    void stopRecord() {
        if (control) {
            xcb_connection_t* c = control->get();
            // An error here tells nothing that the end of the data does not.
            const XReply<xcb_generic_error_t> ignored(
                xcb_request_check(c, xcb_record_disable_context_checked(c, context)));
        }
        if (listener.joinable()) listener.join();
        if (control) {
            xcb_record_free_context(control->get(), context);
            xcb_flush(control->get());
        }
        data.reset();
        control.reset();
    }

    void pollLoop(XConnection connection) {
        xcb_connection_t* c = connection.get();
        std::int64_t next = monotonicNanoseconds();
        while (!stopPolling.load()) {
            const XReply<xcb_query_pointer_reply_t> reply(
                xcb_query_pointer_reply(c, xcb_query_pointer(c, connection.root()), nullptr));
            if (!reply) break; // the server went away
            append(InputEvent::Kind::move, monotonicNanoseconds(), reply->root_x, reply->root_y);
            next += pollInterval;
            const std::int64_t now = monotonicNanoseconds();
            // If next is 100 ms and the clock reads 150 ms, polling resumes from 150 ms.
            if (next < now) next = now; // fell behind: carry on from now rather than burst
            sleepUntilMonotonic(next);
        }
    }

    void startPolling() {
        // Connecting here rather than in the thread lets a failure reach the caller of start() as
        // an exception. The thread then owns the connection.
        XConnection connection(displayName);
        stopPolling = false;
        listener = std::thread(
            [this, connection = std::move(connection)]() mutable { pollLoop(std::move(connection)); });
    }

    void stopListening() {
        if (!listening) return;
        if (polling) {
            // The poller sees the flag after its current sleep, so the join normally takes about
            // one interval.
            stopPolling = true;
            if (listener.joinable()) listener.join();
        } else {
            stopRecord();
        }
        listening = false;
    }
};

InputMonitor::InputMonitor(std::string displayName)
    : impl_(std::make_unique<Impl>()) {
    impl_->displayName = std::move(displayName);
}

InputMonitor::~InputMonitor() {
    impl_->stopListening();
}

bool InputMonitor::isEventTapPermitted(const std::string& displayName) {
    try {
        return offersRecord(XConnection(displayName));
    } catch (const CaptureError&) {
        return false;
    }
}

void InputMonitor::start() {
    // The old listener must be gone before the start time changes, or its last events would be
    // timed against the new one.
    impl_->stopListening();
    impl_->startedAt = monotonicNanoseconds();
    {
        std::lock_guard guard(impl_->lock);
        impl_->events.clear();
    }
    impl_->polling = !impl_->startRecord();
    if (impl_->polling) impl_->startPolling();
    impl_->listening = true;
}

std::vector<InputEvent> InputMonitor::stop() {
    // Joining first means the list is complete when it is copied.
    impl_->stopListening();
    std::lock_guard guard(impl_->lock);
    return impl_->events;
}

std::int64_t InputMonitor::startedAt() const {
    return impl_->startedAt.load();
}

bool InputMonitor::isPolling() const {
    return impl_->polling;
}

} // namespace ostraline
