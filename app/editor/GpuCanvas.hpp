#pragma once
// The live preview surface: composites one finished frame of the project 60 times a second, from the
// newest video frame of the playback engine, the project as it is at that moment and the pointer at
// the playhead, with the same compositor an export draws with, at the widget's size in pixels. So an
// edit of the canvas, camera, pointer style or captions shows at once, also while paused, without a
// reload.
//
// It owns the player's renderer in its own OpenGL context (made once the context exists, kept across
// reloads, freed with the context current) and pulls a new video frame into a texture of its own only
// when the engine hands out a video output and a frame is due; otherwise it composites the last frame
// again. Until the first frame arrives, and without a project or a compositor, it is transparent,
// so what lies behind it shows (it has an alpha channel and stacks on top of its siblings); outside
// its rounded corners it is transparent too.
//
// GUI thread. Each refresh waits until the GPU has finished the frame.

#include "compositor/FrameCompositor.hpp"
#include "model/Project.hpp"
#include "trajectory/CursorSampler.hpp"

#include <QOpenGLWidget>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace ostraline {

class PlaybackEngine;
class VideoFrameRenderer;

class GpuCanvas : public QOpenGLWidget {
    Q_OBJECT
public:
    static constexpr int refreshesPerSecond = 60;

    // `playback` must outlive the canvas.
    explicit GpuCanvas(PlaybackEngine& playback, QWidget* parent = nullptr);
    ~GpuCanvas() override;

    // The project to composite, in output time; none: draw nothing. Used from the next refresh.
    void setProject(std::optional<Project> project);
    const std::optional<Project>& project() const { return project_; }
    // The pointer path on the same time line; none: frames have no pointer.
    void setCursorSampler(std::shared_ptr<const CursorSampler> sampler);
    // The radius of the corners outside which the canvas is transparent, in points.
    void setCornerRadius(double radius);

    // Whether a compositor could be made (known once the widget has been shown).
    bool hasCompositor() const { return compositor_ != nullptr; }
    // Whether a video frame has arrived since the canvas was made.
    bool hasFrame() const { return hasFrame_; }
    // Refreshes drawn so far.
    std::uint64_t refreshes() const { return refreshes_; }
    // How long the last refresh took on the GUI thread (pulling the frame and compositing).
    std::chrono::nanoseconds lastRefreshTime() const { return lastRefreshTime_; }

    // The size the player draws the recording's frames at for a canvas of `canvas` pixels: the
    // recording's own size, or less where the canvas shows it smaller even at the project's deepest
    // zoom (covering the canvas, as the fill mode does), so that no detail the canvas can show is lost.
    // At least 1 × 1.
    static QSize frameSize(const Project& project, QSize canvas);

signals:
    // After every refresh.
    void refreshed();

protected:
    void initializeGL() override;
    void paintGL() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void releaseGL();
    void scheduleRefresh();
    // Pulls the due video frame into the frame texture; whether there is one to composite.
    bool pullFrame(QSize canvas);
    void ensureFrameTexture(int width, int height);
    void clipCorners(int width, int height);

    PlaybackEngine& playback_;
    std::optional<Project> project_;
    std::shared_ptr<const CursorSampler> cursor_;
    double cornerRadius_ = 0;

    std::unique_ptr<FrameCompositor> compositor_;
    std::unique_ptr<VideoFrameRenderer> renderer_;
    // The player draws into this plain RGBA8 texture through its framebuffer; the compositor samples it.
    unsigned frameTexture_ = 0;
    unsigned frameFramebuffer_ = 0;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    bool hasFrame_ = false;
    bool prepared_ = false;
    std::unique_ptr<QOpenGLShaderProgram> cornerProgram_;
    std::unique_ptr<QOpenGLVertexArrayObject> cornerVertices_;

    QTimer ticker_;
    std::chrono::steady_clock::time_point nextRefresh_;
    std::uint64_t refreshes_ = 0;
    std::chrono::nanoseconds lastRefreshTime_{0};
};

} // namespace ostraline
