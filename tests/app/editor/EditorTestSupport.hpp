#pragma once
// What the editor's tests share: a session playing a small movie, a preview of it on screen, and
// reading chosen pixels of the canvas as each refresh leaves them.

#include "app/support/AppTestSupport.hpp"
#include "editor/CanvasPreview.hpp"
#include "editor/GpuCanvas.hpp"
#include "session/EditorSession.hpp"

#include <QColor>
#include <QPoint>
#include <memory>
#include <optional>
#include <vector>

namespace ostraline::test {

class TestSession : public EditorSession {
public:
    TestSession()
        : EditorSession(Options{{"null"}, {}}) {}
    using EditorSession::setWaveform;
    bool settle() { return tasks().waitForIdle(20s); }
};

// A movie of one flat colour (ffmpeg's colour names), 64 × 36, 10 frames a second, with a tone.
bool makeFlatMovie(const std::filesystem::path& path, const std::string& colour, double seconds = 3);

// The output-time copy of the session's project, as the editing screen hands it to the preview.
std::optional<Project> previewProject(const EditorSession& session);

// A canvas with a solid background and an inset, no corners, shadow, device or tilt: every pixel of
// its margin is the background.
Canvas flatCanvas(const std::string& background, double inset = 0.2);

// Records chosen pixels of the canvas at the end of every refresh (points from the top-left corner,
// in device pixels).
class CanvasProbe {
public:
    CanvasProbe(GpuCanvas& canvas, std::vector<QPoint> points);
    ~CanvasProbe();
    // The pixels of each refresh since the probe was made, oldest first.
    const std::vector<std::vector<QColor>>& refreshes() const { return refreshes_; }

private:
    GpuCanvas& canvas_;
    std::vector<QPoint> points_;
    std::vector<std::vector<QColor>> refreshes_;
    QMetaObject::Connection connection_;
};

// Within 3 of each other in every channel.
inline bool near(const QColor& a, const QColor& b) {
    constexpr int tolerance = 3;
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace ostraline::test
