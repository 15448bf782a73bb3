/*
 * Creates, configures and shuts down one mpv player, and passes its wakeups on to a replaceable
 * function. The constructor sets the options, starts mpv and only then registers wake(), which mpv
 * calls with this object's address. setWakeup() and wake() share one mutex, so a replacement waits
 * for a running call to finish.
 */
#include "session/MpvCore.hpp"

#include <clocale>
#include <mpv/client.h>
#include <stdexcept>

namespace ostraline {

MpvCore::MpvCore(const std::string& audioOutput) {
    std::setlocale(LC_NUMERIC, "C");
    handle_ = mpv_create();
    if (!handle_) throw std::runtime_error("mpv could not be created");
    const std::pair<const char*, std::string> options[] = {
        {"config", "no"},
        {"terminal", "no"},
        {"msg-level", "all=no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"idle", "yes"},
        {"vo", "libmpv"},
        {"ao", audioOutput},
        {"audio-client-name", "Ostraline"},
        {"hwdec", "no"},
        // The render context would otherwise probe the GPU decoders' drivers, and print when they are
        // missing.
        {"gpu-hwdec-interop", "no"},
        {"hr-seek", "yes"},
        {"keep-open", "yes"},
        {"pause", "yes"},
        {"audio-file-auto", "no"},
        {"sub-auto", "no"},
        {"cover-art-auto", "no"},
        {"audio-display", "no"},
        {"resume-playback", "no"},
        {"save-position-on-quit", "no"},
    };
    // Set between mpv_create() and mpv_initialize(), since some options, such as "config", count
    // only before mpv starts.
    for (const auto& [name, value] : options) {
        mpv_set_option_string(handle_, name, value.c_str());
    }
    if (mpv_initialize(handle_) < 0) {
        // A constructor that throws gets no destructor call, so the handle is released here.
        mpv_terminate_destroy(handle_);
        handle_ = nullptr;
        throw std::runtime_error("mpv could not be started");
    }
    mpv_set_wakeup_callback(handle_, &MpvCore::wake, this);
}

MpvCore::~MpvCore() {
    // Unhooked first, so that events raised during shutdown no longer reach this object.
    mpv_set_wakeup_callback(handle_, nullptr, nullptr);
    mpv_terminate_destroy(handle_);
}

void MpvCore::setWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(wakeupLock_);
    wakeup_ = std::move(wakeup);
}

void MpvCore::wake(void* self) {
    auto* core = static_cast<MpvCore*>(self);
    // Held during the call as well, so a wakeup function that called setWakeup() would lock the
    // same mutex twice.
    std::lock_guard lock(core->wakeupLock_);
    if (core->wakeup_) core->wakeup_();
}

} // namespace ostraline
