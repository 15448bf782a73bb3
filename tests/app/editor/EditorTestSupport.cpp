/*
 * Supplies the editor tests with movies, projects and canvases simple enough for exact
 * expectations, and with a probe that reads pixels back from the GPU. The probe hooks into the
 * canvas's refreshed signal and adds one list of colours per refresh, so it must exist before the
 * refreshes a test wants to see.
 */
#include "EditorTestSupport.hpp"

#include "support/Tools.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <array>
#include <gtest/gtest.h>

namespace ostraline::test {

bool makeFlatMovie(const std::filesystem::path& path, const std::string& colour, double seconds) {
    const std::string duration = std::to_string(seconds);
    // A quantiser of 0 makes x264 lossless and yuv444p keeps colour at full resolution, so
    // compression does not shift the flat colour.
    const bool made = support::runFfmpeg(
        {"-f", "lavfi", "-i", "color=c=" + colour + ":s=64x36:r=10:d=" + duration, "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=" + duration, "-c:v", "libx264", "-qp", "0",
         "-pix_fmt", "yuv444p", "-c:a", "aac", path.string()});
    // The failure is recorded with the path, and the result still lets a caller stop.
    EXPECT_TRUE(made) << "ffmpeg could not make " << path;
    return made;
}

std::optional<Project> previewProject(const EditorSession& session) {
    if (!session.document()) return std::nullopt;
    return session.document()->project.applyingTrim(session.document()->telemetry()).project;
}

Canvas flatCanvas(const std::string& background, double inset) {
    Canvas canvas;
    canvas.background = Background::solid(background);
    canvas.inset = inset;
    canvas.cornerRadius = 0;
    canvas.shadow = Shadow{0, 0, {0, 0}};
    canvas.contentMode = ContentMode::fit;
    return canvas;
}

CanvasProbe::CanvasProbe(GpuCanvas& canvas, std::vector<QPoint> points)
    : canvas_(canvas)
    , points_(std::move(points)) {
    // Run inside paintGL, with the canvas's context current and its framebuffer bound.
    connection_ = QObject::connect(&canvas_, &GpuCanvas::refreshed, &canvas_, [this] {
        QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
        // height() is in logical pixels and glReadPixels counts device pixels. A canvas 300 high
        // at a ratio of 2 has 600 rows, so the point y = 0 is read from row 599.
        const int height = static_cast<int>(canvas_.height() * canvas_.devicePixelRatioF());
        std::vector<QColor> colours;
        for (const QPoint& p : points_) {
            std::array<unsigned char, 4> rgba{};
            // GL counts rows from the bottom.
            f->glReadPixels(p.x(), height - 1 - p.y(), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            colours.push_back(QColor(rgba[0], rgba[1], rgba[2], rgba[3]));
        }
        refreshes_.push_back(std::move(colours));
    });
}

CanvasProbe::~CanvasProbe() {
    // The connection belongs to the canvas, which may outlive the probe; left in place, a later
    // refresh would call into a destroyed object.
    QObject::disconnect(connection_);
}

} // namespace ostraline::test
