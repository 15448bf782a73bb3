#include "session/VideoFrameRenderer.hpp"

#include "session/MpvCore.hpp"
#include "session/PlaybackEngine.hpp"
#include "session/VideoOutput.hpp"

#include <mpv/render_gl.h>
#include <stdexcept>

namespace ostraline {

VideoFrameRenderer::VideoFrameRenderer(const PlaybackEngine& engine, ProcAddress procAddress)
    : output_(engine.output_)
    , procAddress_(std::move(procAddress)) {
    if (!output_) throw std::runtime_error("the player could not be started");
    mpv_opengl_init_params gl{&VideoFrameRenderer::procAddress, this};
    // Frames are pulled by the canvas's refresh, so mpv needs no hold on the GUI thread.
    int advancedControl = 0;
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advancedControl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int status = mpv_render_context_create(&context_, output_->core()->handle(), parameters);
    if (status < 0) {
        throw std::runtime_error(std::string("the player cannot draw in this OpenGL context: ") +
                                 mpv_error_string(status));
    }
    mpv_render_context_set_update_callback(context_, &VideoFrameRenderer::updated, this);
    output_->rendererAttached();
}

VideoFrameRenderer::~VideoFrameRenderer() {
    // Freeing the context turns the current item's video off; the player goes on without it.
    mpv_render_context_set_update_callback(context_, nullptr, nullptr);
    mpv_render_context_free(context_);
    output_->rendererDetached();
}

bool VideoFrameRenderer::frameDue() {
    if (!updatePending_.exchange(false)) return false;
    return (mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) != 0;
}

void VideoFrameRenderer::render(unsigned framebuffer, int width, int height) {
    mpv_opengl_fbo target{static_cast<int>(framebuffer), width, height, 0};
    int flipY = 0;        // row 0 is the picture's top, as the compositor samples it
    int blockForTime = 0; // never sleep on the GUI thread waiting for the frame's display time
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(context_, parameters);
}

void VideoFrameRenderer::setUpdateCallback(std::function<void()> callback) {
    std::lock_guard lock(callbackLock_);
    updateCallback_ = std::move(callback);
}

void* VideoFrameRenderer::procAddress(void* self, const char* name) {
    return static_cast<VideoFrameRenderer*>(self)->procAddress_(name);
}

void VideoFrameRenderer::updated(void* self) {
    auto* renderer = static_cast<VideoFrameRenderer*>(self);
    renderer->updatePending_ = true;
    std::lock_guard lock(renderer->callbackLock_);
    if (renderer->updateCallback_) renderer->updateCallback_();
}

} // namespace ostraline
