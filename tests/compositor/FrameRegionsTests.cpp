/*
 * Renders a handful of varied scenes to check that dividing a frame into rectangles, where each
 * names the shader region that draws it, leaves the picture unchanged. The checks build on one
 * another: the rectangles must cover every pixel exactly once, frames that cannot be split must
 * come back as a single full rectangle, and the split rendering must match one made by the full
 * program. The first two need only the uniforms computed from a project, while the last draws
 * through the GL fixture.
 */
#include "RenderSupport.hpp"
#include "compositor/FrameRegions.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace ostraline {
namespace {

using testing::Frame;
using testing::makeProject;
using testing::plainCanvas;
using testing::RenderTest;
using testing::Rgba;

// The frames the split must not change: devices, shadows, backgrounds, pointer, ripple and caption.
struct Scene {
    const char* name;
    Project project;
    std::optional<CursorFrame> cursor;
};

// Builds the projects anew on each call, so a test may alter the scenes it receives without
// affecting another test.
std::vector<Scene> scenes() {
    std::vector<Scene> out;
    auto captions = [] {
        std::vector<CaptionTrack::Word> words{{"Split", 0, 1, 1}, {"frames", 1.2, 3, 1}};
        return CaptionTrack({CaptionTrack::Cue(Uuid(), words)},
                            CaptionStyle("DejaVu Sans", 0.08, true, CaptionStyle::Position::bottom, "#FFFFFF",
                                         "#FFD24A", 0.55),
                            true);
    };
    {
        Canvas canvas = Project::standardCanvas();
        canvas.background = Background::linearGradient("#1E2A78", "#E0457B", 35);
        canvas.deviceFrame = DeviceFrame::macBookPro();
        canvas.contentMode = ContentMode::fit;
        out.push_back({"laptop",
                       makeProject(Size{1600, 900}, canvas, {testing::heldBeat({0.6, 0.4}, 1.8)}, captions()),
                       CursorFrame{{0.55, 0.45}, 1, 1.5, 0.3, {0.5, 0.5}}});
    }
    {
        Canvas canvas = Project::standardCanvas();
        canvas.deviceFrame = DeviceFrame::iPhonePro();
        canvas.contentMode = ContentMode::fill;
        out.push_back(
            {"phone", makeProject(Size{1600, 900}, canvas), CursorFrame{{0.1, 0.9}, 0.5, 1, -1, {0, 0}}});
    }
    {
        Canvas canvas = Project::standardCanvas();
        canvas.deviceFrame = DeviceFrame::studioDisplay();
        canvas.background = Background::meshGradient({"#FF0000", "#00FF00"});
        out.push_back({"display", makeProject(Size{1000, 1000}, canvas, {}, captions()), std::nullopt});
    }
    {
        Canvas canvas = plainCanvas(0.12);
        canvas.background = Background::transparent();
        canvas.cornerRadius = 16;
        canvas.shadow = Shadow{30, 0.6, {10, -20}};
        out.push_back({"transparent", makeProject(Size{1600, 900}, canvas),
                       CursorFrame{{0.98, 0.02}, 1, 2, 0.9, {1, 0}}});
    }
    return out;
}

TEST(FrameRegions, TileThePictureOnce) {
    for (const Scene& scene : scenes()) {
        const FrameUniforms u = FrameCompositor::uniforms(scene.project, 1.5, Size{640, 360}, scene.cursor);
        const auto regions = frameRegions(u, 640, 360);
        // One counter per pixel, so a gap (0) and an overlap (2) both fail the check for exactly 1
        // below.
        std::vector<int> covered(640 * 360, 0);
        int reduced = 0;
        for (const FrameRegion& r : regions) {
            // The bounds are asserted before counting because a rectangle outside the picture
            // would index past the end of the counters.
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, 640);
            ASSERT_LE(r.y + r.height, 360);
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x)
                    ++covered[static_cast<std::size_t>(y * 640 + x)];
            if (r.region != CompositorShader::Region::full) reduced += r.width * r.height;
        }
        for (int c : covered)
            ASSERT_EQ(c, 1) << scene.name;
        // The bound is 76800 of the 230400 pixels, so a split that marked nearly everything as
        // full would tile correctly and still fail here.
        EXPECT_GT(reduced, 640 * 360 / 3) << scene.name; // most of the picture needs no full program
    }
}

TEST(FrameRegions, TiltedOrDegenerateFramesAreDrawnWhole) {
    Canvas tilted = plainCanvas();
    tilted.tilt = {5, 0};
    Canvas empty = plainCanvas(0.5);
    for (const Canvas& canvas : {tilted, empty}) {
        const FrameUniforms u =
            FrameCompositor::uniforms(makeProject(Size{1600, 900}, canvas), 0, Size{320, 180}, {});
        EXPECT_EQ(frameRegions(u, 320, 180),
                  (std::vector<FrameRegion>{{0, 0, 320, 180, CompositorShader::Region::full}}));
    }
}

// A tilt too small to move anything is drawn by the full program over the whole picture: the split
// frame must match it.
TEST_F(RenderTest, SplitFrameMatchesTheFullProgram) {
    // Neighbouring source pixels differ by at least 13 in red along a row and 29 in green down a
    // column, so sampling at a shifted place shows up instead of vanishing in a flat colour.
    setSource(160, 90, [](int x, int y) { return Rgba{(x * 13) % 256, (y * 29) % 256, (x * y) % 256, 255}; });
    for (Scene& scene : scenes()) {
        // The split picture has to be drawn first, because the next step changes the tilt in the
        // scene itself.
        const Frame split = render(scene.project, 640, 360, 1.5, scene.cursor);
        scene.project.canvas.tilt = {1e-30, 0};
        // Without this check a tilt rounded to zero would send both renderings down the split
        // path, and the comparison would prove nothing.
        ASSERT_EQ(FrameCompositor::uniforms(scene.project, 1.5, Size{640, 360}, scene.cursor).tiltEnabled, 1);
        const Frame whole = render(scene.project, 640, 360, 1.5, scene.cursor);
        int differing = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x)
                if (!testing::near(split.at(x, y), whole.at(x, y), 2)) {
                    // The post-increment counts every differing pixel but prints only the first
                    // five of each scene.
                    if (differing++ < 5)
                        ADD_FAILURE() << scene.name << " at " << x << "," << y << ": " << split.at(x, y)
                                      << " vs " << whole.at(x, y);
                }
        EXPECT_EQ(differing, 0) << scene.name;
    }
}

} // namespace
} // namespace ostraline
