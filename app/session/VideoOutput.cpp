/*
 * Counts a renderer before calling the listener, so hasRenderer() is already true inside it.
 */
#include "session/VideoOutput.hpp"

#include "session/MpvCore.hpp"

namespace ostraline {

VideoOutput::VideoOutput(std::shared_ptr<MpvCore> core)
    : core_(std::move(core)) {}

void VideoOutput::rendererAttached() {
    ++renderers_;
    if (listener_) listener_();
}

} // namespace ostraline
