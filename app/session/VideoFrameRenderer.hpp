#pragma once
// Draws a playback engine's video frames with OpenGL in the context that is current when it is made:
// mpv's render API in the preview canvas's own context. Make it once the context exists (whether or
// not the engine has loaded anything), keep it for the context's life, across every reload, and
// destroy it with the same context current. Video is decoded only while a renderer exists; one
// engine has at most one renderer at a time.
//
// Per refresh the canvas pulls a frame only while the engine hands out a video output (none during a
// reload) and frameDue() says there is one; otherwise it draws its last frame again.
//
// GUI thread (the thread whose context is current), except the update callback.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct mpv_render_context;

namespace ostraline {

class PlaybackEngine;
class VideoOutput;

class VideoFrameRenderer {
public:
    // Looks up an OpenGL function of the current context (QOpenGLContext::getProcAddress,
    // eglGetProcAddress).
    using ProcAddress = std::function<void*(const char* name)>;

    // Throws std::runtime_error when the engine has no player instance or mpv cannot render in this
    // context (or another renderer exists). The renderer may outlive the engine.
    VideoFrameRenderer(const PlaybackEngine& engine, ProcAddress procAddress);
    ~VideoFrameRenderer();
    VideoFrameRenderer(const VideoFrameRenderer&) = delete;
    VideoFrameRenderer& operator=(const VideoFrameRenderer&) = delete;

    // Whether the player has a frame that was not drawn yet (a new frame, or the frame after a seek).
    bool frameDue();
    // Draws the current frame scaled into `framebuffer` (0: the default one) of width × height
    // pixels; row 0 of the framebuffer is the picture's top. Never waits for the frame's time.
    // Leaves the framebuffer binding, viewport and blending changed: rebind what you use afterwards.
    void render(unsigned framebuffer, int width, int height);

    // Called on one of the player's threads when frameDue() may have become true; it may only post
    // to its own thread (e.g. schedule a repaint). None: nothing is called.
    void setUpdateCallback(std::function<void()> callback);

private:
    static void* procAddress(void* self, const char* name);
    static void updated(void* self);

    std::shared_ptr<VideoOutput> output_;
    ProcAddress procAddress_;
    mpv_render_context* context_ = nullptr;
    std::atomic<bool> updatePending_{true};
    std::mutex callbackLock_;
    std::function<void()> updateCallback_;
};

} // namespace ostraline
