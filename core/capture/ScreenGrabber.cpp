/*
 * Sets up one shared-memory segment that both this process and the X server map, divided into
 * equal slots, and has the server write screen pictures straight into them. The constructor checks
 * the pixel layout, then creates, maps and attaches the segment in that order, undoing the earlier
 * steps itself when a later one fails. grab() only picks the offset of a slot; keeping a slot from
 * being overwritten while someone still reads it is up to the caller.
 */
#include "capture/ScreenGrabber.hpp"

#include "capture/CaptureError.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

namespace ostraline {

namespace {

[[noreturn]] void unavailable(const std::string& text) {
    throw CaptureError(CaptureError::Kind::captureUnavailable, text);
}

} // namespace

ScreenGrabber::ScreenGrabber(const std::string& displayName, int slotCount)
    : connection_(displayName)
    , area_(connection_.firstMonitor())
    , slotCount_(slotCount < 1 ? 1 : slotCount) {
    xcb_connection_t* c = connection_.get();
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (shm == nullptr || !shm->present) unavailable("the X server offers no MIT-SHM extension");

    // ZPixmap grabs must come out as 32 bits per pixel for BGRA frames.
    bool thirtyTwoBits = false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == connection_.screen().root_depth && it.data->bits_per_pixel == 32)
            thirtyTwoBits = true;
    // Depth 24 stored in 32 bits passes; depth 30 fails even in 32 bits, because its channels are
    // not whole bytes.
    if (!thirtyTwoBits || (connection_.screen().root_depth != 24 && connection_.screen().root_depth != 32))
        unavailable("the X screen is not a 24- or 32-bit true-colour screen");
    if (area_.width <= 0 || area_.height <= 0) unavailable("the X screen has no monitor area");

    // A 1920 x 1080 area has rows of 7680 bytes and slots of 8294400, so slot 2 begins at byte
    // 16588800.
    slotBytes_ = stride() * static_cast<std::size_t>(area_.height);
    shmId_ = shmget(IPC_PRIVATE, slotBytes_ * static_cast<std::size_t>(slotCount_), IPC_CREAT | 0600);
    if (shmId_ < 0) unavailable(std::string("shmget: ") + std::strerror(errno));
    void* mapped = shmat(shmId_, nullptr, 0);
    if (mapped == reinterpret_cast<void*>(-1)) {
        // Saved first, since shmctl may overwrite errno.
        const int error = errno;
        shmctl(shmId_, IPC_RMID, nullptr);
        unavailable(std::string("shmat: ") + std::strerror(error));
    }
    memory_ = static_cast<std::uint8_t*>(mapped);

    segment_ = xcb_generate_id(c);
    // The check waits for the server's answer, so the server has attached, or refused, before the
    // segment is marked for removal.
    const XReply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_shm_attach_checked(c, segment_, static_cast<std::uint32_t>(shmId_), 0)));
    // Marked for removal once attached: the segment goes away with the last user, even on a crash.
    shmctl(shmId_, IPC_RMID, nullptr);
    if (error) {
        // The destructor does not run when the constructor throws, so the mapping is released
        // here.
        shmdt(memory_);
        memory_ = nullptr;
        unavailable("MIT-SHM attach failed with X error " + std::to_string(error->error_code));
    }
}

ScreenGrabber::~ScreenGrabber() {
    if (memory_ != nullptr) {
        if (connection_.isAlive()) {
            xcb_shm_detach(connection_.get(), segment_);
            // The detach request sits in the output buffer until flushed.
            xcb_flush(connection_.get());
        }
        shmdt(memory_);
    }
}

void ScreenGrabber::grab(int slotIndex) {
    if (slotIndex < 0 || slotIndex >= slotCount_) unavailable("no such grab slot");
    xcb_connection_t* c = connection_.get();
    xcb_generic_error_t* failure = nullptr;
    const XReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, connection_.root(), static_cast<std::int16_t>(area_.x),
                          static_cast<std::int16_t>(area_.y), static_cast<std::uint16_t>(area_.width),
                          static_cast<std::uint16_t>(area_.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_,
                          static_cast<std::uint32_t>(static_cast<std::size_t>(slotIndex) * slotBytes_)),
        &failure));
    const XReply<xcb_generic_error_t> error(failure);
    // No reply but an error means the server refused the request; neither means the connection
    // broke.
    if (!reply)
        unavailable(error ? "X error " + std::to_string(error->error_code) + " while grabbing the screen"
                          : "the X server went away");
}

} // namespace ostraline
