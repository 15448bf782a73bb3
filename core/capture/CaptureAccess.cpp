/*
 * Probes the screen by taking one real grab, and the microphone by connecting to PulseAudio and
 * counting its sources. The microphone check drives its own main loop on the calling thread, so
 * callbacks run only while that loop is being turned. Connecting and listing share one deadline,
 * and smart pointers release every PulseAudio object on each way out.
 */
#include "capture/CaptureAccess.hpp"

#include "capture/CaptureError.hpp"
#include "capture/ScreenGrabber.hpp"

#include <memory>
#include <pulse/pulseaudio.h>

namespace ostraline {

namespace {

struct FreeMainloop {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct UnrefContext {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct UnrefOperation {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

// What the source list has said so far.
struct SourceCount {
    bool done = false;
    int inputs = 0;
};

// Called once per source, then a last time with a nonzero `eol` for the end of the list or an
// error; either ends the wait. Monitors of outputs are not counted, as they carry what is played.
void countSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* count = static_cast<SourceCount*>(data);
    if (eol != 0) {
        count->done = true;
        return;
    }
    if (info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX) ++count->inputs;
}

} // namespace

bool CaptureAccess::canCaptureScreen(const std::string& displayName) {
    try {
        ScreenGrabber grabber(displayName, 1);
        // A real grab is taken because connecting alone does not show that the screen can be read.
        // Exceptions other than CaptureError pass through.
        grabber.grab(0);
        return true;
    } catch (const CaptureError&) {
        return false;
    }
}

CaptureAccess::Microphone CaptureAccess::microphone(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_ptr<pa_mainloop, FreeMainloop> loop(pa_mainloop_new());
    if (!loop) return Microphone::missing;
    // Declared after the loop so that it is destroyed first; the context uses the loop's API.
    std::unique_ptr<pa_context, UnrefContext> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Ostraline permission check"));
    if (!context) return Microphone::missing;
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return pa_context_errno(context.get()) == PA_ERR_ACCESS ? Microphone::refused : Microphone::missing;

    // Runs the loop until `done` holds; false when the time is up or the connection failed.
    const auto runUntil = [&](const auto& done) {
        while (!done()) {
            const pa_context_state_t state = pa_context_get_state(context.get());
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return false;
            // Worked out anew each turn, so many small events cannot stretch the total wait.
            // Stopping at zero also keeps a negative timeout, which would block without limit,
            // from reaching the poll.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (pa_mainloop_prepare(loop.get(), static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
                return false;
        }
        return true;
    };

    // Only an access error means refused; a timeout or an absent server counts as missing.
    if (!runUntil([&] { return pa_context_get_state(context.get()) == PA_CONTEXT_READY; }))
        return pa_context_errno(context.get()) == PA_ERR_ACCESS ? Microphone::refused : Microphone::missing;

    // The callback writes here through a raw pointer, so this must outlive the wait below.
    SourceCount count;
    const std::unique_ptr<pa_operation, UnrefOperation> listing(
        pa_context_get_source_info_list(context.get(), countSource, &count));
    if (!listing) return Microphone::missing;
    if (!runUntil([&] { return count.done; }))
        return pa_context_errno(context.get()) == PA_ERR_ACCESS ? Microphone::refused : Microphone::missing;
    return count.inputs > 0 ? Microphone::available : Microphone::missing;
}

} // namespace ostraline
