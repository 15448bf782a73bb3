#include "editor/GpuCanvas.hpp"

#include "gpu/GpuTexture.hpp"
#include "session/PlaybackEngine.hpp"
#include "session/VideoFrameRenderer.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QSurfaceFormat>
#include <algorithm>
#include <cmath>
#include <exception>

namespace ostraline {
namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::duration refreshPeriod = std::chrono::duration_cast<Clock::duration>(
    std::chrono::nanoseconds(1'000'000'000 / GpuCanvas::refreshesPerSecond));

// A frame texture larger than this is not made (the player scales into whatever size it is given).
constexpr int largestFrameSide = 8192;

// One triangle over the target; each pixel scales its colour by how much of it lies inside the
// rounded rectangle of the whole target (premultiplied: every channel, so the outside is clear).
constexpr const char* cornerVertexSource = R"(#version 330 core
void main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -3.0), vec2(-1.0, 1.0), vec2(3.0, 1.0));
    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
}
)";
constexpr const char* cornerFragmentSource = R"(#version 330 core
uniform vec2 size;
uniform float radius;
out vec4 coverage;
void main() {
    vec2 q = abs(gl_FragCoord.xy - size * 0.5) - (size * 0.5 - vec2(radius));
    float d = length(max(q, 0.0)) - radius;
    coverage = vec4(clamp(0.5 - d, 0.0, 1.0));
}
)";

} // namespace

GpuCanvas::GpuCanvas(PlaybackEngine& playback, QWidget* parent)
    : QOpenGLWidget(parent)
    , playback_(playback) {
    // Transparent parts show what lies behind the canvas only with an alpha channel and when the
    // widget is composited over its siblings.
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setAttribute(Qt::WA_AlwaysStackOnTop);
    // A refresh whose frame cannot be drawn leaves the previous picture.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);

    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setSingleShot(true);
    connect(&ticker_, &QTimer::timeout, this, [this] {
        update();
        scheduleRefresh();
    });
}

GpuCanvas::~GpuCanvas() {
    ticker_.stop();
    if (QOpenGLContext* gl = context()) {
        // The base class destroys the context after this object is gone: free our part now.
        disconnect(gl, &QOpenGLContext::aboutToBeDestroyed, this, nullptr);
        makeCurrent();
        releaseGL();
        doneCurrent();
    }
}

void GpuCanvas::setProject(std::optional<Project> project) {
    project_ = std::move(project);
}

void GpuCanvas::setCursorSampler(std::shared_ptr<const CursorSampler> sampler) {
    cursor_ = std::move(sampler);
}

void GpuCanvas::setCornerRadius(double radius) {
    cornerRadius_ = std::max(radius, 0.0);
}

void GpuCanvas::initializeGL() {
    // Made again when the widget moves to another window: that context's end frees this one's part.
    connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this,
        [this] {
            makeCurrent();
            releaseGL();
            doneCurrent();
        },
        Qt::DirectConnection);

    try {
        compositor_ = std::make_unique<FrameCompositor>();
    } catch (const std::exception&) {
        compositor_.reset(); // no compositor: the canvas stays transparent, the editor works on
    }
    try {
        QOpenGLContext* gl = context();
        renderer_ = std::make_unique<VideoFrameRenderer>(
            playback_, [gl](const char* name) { return reinterpret_cast<void*>(gl->getProcAddress(name)); });
    } catch (const std::exception&) {
        renderer_.reset(); // no player: no frame ever arrives
    }
    ensureFrameTexture(1, 1);

    cornerProgram_ = std::make_unique<QOpenGLShaderProgram>();
    if (!cornerProgram_->addShaderFromSourceCode(QOpenGLShader::Vertex, cornerVertexSource) ||
        !cornerProgram_->addShaderFromSourceCode(QOpenGLShader::Fragment, cornerFragmentSource) ||
        !cornerProgram_->link())
        cornerProgram_.reset();
    cornerVertices_ = std::make_unique<QOpenGLVertexArrayObject>();
    cornerVertices_->create();
    prepared_ = false;
}

void GpuCanvas::releaseGL() {
    renderer_.reset();
    compositor_.reset();
    cornerProgram_.reset();
    cornerVertices_.reset();
    if (QOpenGLContext* gl = QOpenGLContext::currentContext()) {
        QOpenGLExtraFunctions* f = gl->extraFunctions();
        if (frameFramebuffer_ != 0) f->glDeleteFramebuffers(1, &frameFramebuffer_);
        if (frameTexture_ != 0) f->glDeleteTextures(1, &frameTexture_);
    }
    frameFramebuffer_ = 0;
    frameTexture_ = 0;
    frameWidth_ = 0;
    frameHeight_ = 0;
    hasFrame_ = false;
}

void GpuCanvas::ensureFrameTexture(int width, int height) {
    width = std::clamp(width, 1, largestFrameSide);
    height = std::clamp(height, 1, largestFrameSide);
    if (frameTexture_ != 0 && width == frameWidth_ && height == frameHeight_) return;
    QOpenGLExtraFunctions* f = context()->extraFunctions();
    if (frameTexture_ == 0) {
        f->glGenTextures(1, &frameTexture_);
        f->glGenFramebuffers(1, &frameFramebuffer_);
    }
    f->glBindTexture(GL_TEXTURE_2D, frameTexture_);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glBindFramebuffer(GL_FRAMEBUFFER, frameFramebuffer_);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameTexture_, 0);
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    frameWidth_ = width;
    frameHeight_ = height;
    hasFrame_ = false; // a new texture holds no frame yet
}

QSize GpuCanvas::frameSize(const Project& project, QSize canvas) {
    const Size source = project.source.size;
    if (!(source.width >= 1) || !(source.height >= 1)) return QSize(1, 1);
    double zoom = 1;
    for (const ZoomBeat& beat : project.camera.beats)
        if (beat.scale > zoom) zoom = beat.scale;
    const double shown = zoom * std::max(canvas.width() / source.width, canvas.height() / source.height);
    const double k = std::min(shown, 1.0);
    auto side = [k](double length) {
        return std::clamp(static_cast<int>(std::lround(length * k)), 1, largestFrameSide);
    };
    return QSize(side(source.width), side(source.height));
}

bool GpuCanvas::pullFrame(QSize canvas) {
    // During a reload the engine hands out no output: the last frame stays.
    if (!renderer_ || !playback_.videoOutput()) return hasFrame_;
    const QSize wanted = frameSize(*project_, canvas);
    const bool resized = wanted != QSize(frameWidth_, frameHeight_);
    // A new frame, or the current one again at the size the canvas now needs. Nothing may ask the
    // player anything between frameDue() and render().
    if (renderer_->frameDue() || (hasFrame_ && resized)) {
        ensureFrameTexture(wanted.width(), wanted.height());
        renderer_->render(frameFramebuffer_, frameWidth_, frameHeight_);
        hasFrame_ = true;
    }
    return hasFrame_;
}

void GpuCanvas::paintGL() {
    const Clock::time_point start = Clock::now();
    ++refreshes_;
    const QSize pixels = size() * devicePixelRatioF();
    const FrameCompositor::ScreenTarget target{defaultFramebufferObject(), pixels.width(), pixels.height()};
    QOpenGLExtraFunctions* f = context()->extraFunctions();

    if (compositor_ && !prepared_) {
        // Every program variant now, not a stall at the first frame that needs one.
        prepared_ = true;
        try {
            compositor_->prepare(GpuTexture::borrow(frameTexture_, frameWidth_, frameHeight_), target);
        } catch (const std::exception&) {
            compositor_.reset();
        }
    }

    bool drawn = false;
    bool failed = false;
    if (compositor_ && project_ && pullFrame(pixels)) {
        const double t = playback_.currentTime();
        const std::optional<CursorFrame> pointer = cursor_ ? cursor_->frame(t) : std::nullopt;
        try {
            compositor_->render(GpuTexture::borrow(frameTexture_, frameWidth_, frameHeight_), target,
                                *project_, t, pointer);
            drawn = true;
        } catch (const FrameCompositor::CompositorError&) {
            failed = true; // this refresh shows nothing new; the next one tries again
        }
    }
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    f->glViewport(0, 0, pixels.width(), pixels.height());
    if (drawn) {
        clipCorners(pixels.width(), pixels.height());
    } else if (!failed) {
        f->glDisable(GL_SCISSOR_TEST);
        f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f->glClearColor(0, 0, 0, 0);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
    lastRefreshTime_ = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    emit refreshed();
}

void GpuCanvas::clipCorners(int width, int height) {
    const double radius = std::min(cornerRadius_ * devicePixelRatioF(), std::min(width, height) / 2.0);
    if (!(radius > 0) || !cornerProgram_) return;
    QOpenGLExtraFunctions* f = context()->extraFunctions();
    cornerProgram_->bind();
    cornerProgram_->setUniformValue("size", QVector2D(static_cast<float>(width), static_cast<float>(height)));
    cornerProgram_->setUniformValue("radius", static_cast<float>(radius));
    cornerVertices_->bind();
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_ZERO, GL_SRC_ALPHA);
    f->glEnable(GL_SCISSOR_TEST);
    // Only the four corner squares can change.
    const int side = std::min(static_cast<int>(std::ceil(radius)) + 1, std::min(width, height));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{width - side, 0}, std::pair{0, height - side},
                               std::pair{width - side, height - side}}) {
        f->glScissor(x, y, side, side);
        f->glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    f->glDisable(GL_SCISSOR_TEST);
    f->glDisable(GL_BLEND);
    cornerVertices_->release();
    cornerProgram_->release();
}

void GpuCanvas::showEvent(QShowEvent* event) {
    QOpenGLWidget::showEvent(event);
    nextRefresh_ = Clock::now();
    scheduleRefresh();
}

void GpuCanvas::hideEvent(QHideEvent* event) {
    ticker_.stop();
    QOpenGLWidget::hideEvent(event);
}

void GpuCanvas::scheduleRefresh() {
    // Aim at whole periods from the first refresh, so the rate stays 60 a second although the timer
    // counts whole milliseconds; after falling behind, start afresh instead of catching up.
    const Clock::time_point now = Clock::now();
    nextRefresh_ += refreshPeriod;
    if (nextRefresh_ <= now) nextRefresh_ = now + refreshPeriod;
    ticker_.start(std::chrono::ceil<std::chrono::milliseconds>(nextRefresh_ - now));
}

} // namespace ostraline
