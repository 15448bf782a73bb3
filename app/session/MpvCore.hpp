#pragma once
// One mpv player instance, configured for the editor: video through the render API only (the
// preview draws it), exact seeks, pausing at the end of an item, no configuration files, scripts,
// key bindings, terminal output or files of its own. Shared by the playback engine and the
// renderers of its video output, because mpv must outlive every render context made on it.
//
// mpv's calls are safe from any thread; the wakeup callback runs on mpv's threads and may only post.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct mpv_handle;

namespace ostraline {

class MpvCore {
public:
    // `audioOutput` is mpv's audio driver: "pulse" for the desktop, "null" for tests. Sets LC_NUMERIC
    // to "C", without which mpv refuses to start. Throws std::runtime_error when mpv cannot start.
    explicit MpvCore(const std::string& audioOutput);
    ~MpvCore();
    MpvCore(const MpvCore&) = delete;
    MpvCore& operator=(const MpvCore&) = delete;

    mpv_handle* handle() const { return handle_; }

    // Called on one of mpv's threads whenever events are waiting; replaces the previous one (none:
    // nothing is called). Once this returns, the previous one is not running and is not called again.
    void setWakeup(std::function<void()> wakeup);

private:
    static void wake(void* self);

    mpv_handle* handle_ = nullptr;
    std::mutex wakeupLock_;
    std::function<void()> wakeup_;
};

} // namespace ostraline
