#pragma once
// Grabs the first monitor of the X screen through MIT-SHM into a ring of shared-memory slots, so a
// grabbed frame reaches the encoder without a copy. The pointer is not in the X framebuffer, so
// it never appears in a grab. Used by one thread at a time. Internal to the capture library.
#ifndef OSTRALINE_INSIDE_CAPTURE
#error "capture/ScreenGrabber.hpp is internal to ostraline::capture"
#endif

#include "capture/XConnection.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostraline {

class ScreenGrabber {
public:
    // Connects to the display (empty: $DISPLAY) and maps `slotCount` frames of shared memory.
    // Throws CaptureError: noDisplayAvailable without an X server, captureUnavailable without
    // MIT-SHM or a 32-bit pixel layout.
    ScreenGrabber(const std::string& displayName, int slotCount);
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // The grabbed area in root-window pixels.
    const ScreenRect& area() const { return area_; }
    int slotCount() const { return slotCount_; }
    // The BGRA bytes of a slot (the fourth byte is whatever the server leaves there), rows of
    // `stride()` bytes, top row first.
    const std::uint8_t* slot(int index) const {
        return memory_ + static_cast<std::size_t>(index) * slotBytes_;
    }
    std::size_t stride() const { return static_cast<std::size_t>(area_.width) * 4; }

    // Copies the current picture of the area into a slot; blocks until the server has written
    // it. Throws CaptureError::captureUnavailable when the server refuses or went away.
    void grab(int slotIndex);

private:
    XConnection connection_;
    ScreenRect area_;
    int slotCount_;
    std::size_t slotBytes_ = 0;
    int shmId_ = -1;
    std::uint8_t* memory_ = nullptr;
    std::uint32_t segment_ = 0;
};

} // namespace ostraline
