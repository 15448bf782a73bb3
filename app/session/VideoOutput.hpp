#pragma once
// The frame source of the preview canvas: the playback engine's decoded video. The engine hands it
// out (PlaybackEngine::videoOutput()) while a player is installed; the canvas then pulls the newest
// frame through its VideoFrameRenderer.
//
// One output lives as long as the player instance behind it, across every load of the engine.
// GUI thread.

#include <functional>
#include <memory>

namespace ostraline {

class MpvCore;

class VideoOutput {
public:
    explicit VideoOutput(std::shared_ptr<MpvCore> core);

    // Whether a renderer exists on this output now. Video is decoded only while one does.
    bool hasRenderer() const { return renderers_ > 0; }

    // For the engine: called when a renderer appears (the video of the current item starts then).
    void setRendererListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    friend class VideoFrameRenderer;
    const std::shared_ptr<MpvCore>& core() const { return core_; }
    void rendererAttached();
    void rendererDetached() { --renderers_; }

    std::shared_ptr<MpvCore> core_;
    int renderers_ = 0;
    std::function<void()> listener_;
};

} // namespace ostraline
