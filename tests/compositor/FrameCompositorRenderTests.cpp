/*
 * Renders whole frames through FrameCompositor on an OpenGL context and compares chosen pixels
 * with colours worked out by hand. A typical test changes plainCanvas, wraps it with makeProject,
 * calls render at a small size and reads pixels with Frame::at. Pixel x has its centre at x + 0.5,
 * which is why the distances end in halves. Where a position depends on the layout, it is taken
 * from FrameCompositor::uniforms. Other tests cover the uniform block, the errors, the screen
 * target and the number of compiled variants. The fixture's context_, compositor_ and source_ are
 * shared state, so a test that releases the context makes it current again.
 */
#include "RenderSupport.hpp"
#include "compositor/CompositorShader.hpp"
#include "gpu/ShaderProgram.hpp"
#include "model/EnumCases.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace ostraline {
namespace {

using testing::Frame;
using testing::heldBeat;
using testing::makeProject;
using testing::plainCanvas;
using testing::RenderTest;
using testing::Rgba;

// With the same 16:9 shape as the 160 × 90 and 320 × 180 outputs, `fit` fills the inset area
// exactly. At an inset of 0.1 the surface is 128 × 72 at (16, 9), or 256 × 144 at (32, 18), and no
// letterbox enters the sums.
const Size recording16x9{1600, 900};
const Rgba backgroundColour{32, 64, 96, 255}; // "#204060"
const Rgba green{0, 200, 0, 255};             // the default source picture

// The C++ struct and the shader's block describe the same bytes, so size, member count and offsets
// must agree. A field moved on one side alone would make the shader read a neighbour's value
// without any GL error.
TEST_F(RenderTest, UniformBlockMatchesTheDriversLayout) {
    ShaderProgram program(CompositorShader::vertexSource(), CompositorShader::fragmentSource());
    const auto layout = program.uniformBlockLayout(CompositorShader::uniformBlockName);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->size, static_cast<int>(sizeof(FrameUniforms)));
    // The loop below walks only the struct's fields; this count catches a member that the shader's
    // block has and fields() lacks.
    EXPECT_EQ(layout->members.size(), FrameUniforms::fields().size());
    for (const auto& field : FrameUniforms::fields()) {
        const auto* member = layout->member(field.name);
        ASSERT_NE(member, nullptr) << field.name;
        EXPECT_EQ(member->offset, static_cast<int>(field.offset)) << field.name;
    }
    // Each column takes four floats, 16 bytes, though the matrix is 3 × 3. The struct must keep
    // that padding, and the tests read elements through tiltInverseAt(column, row) instead of
    // indexing floats.
    EXPECT_EQ(layout->member("tiltInverse")->matrixStride, 16);
}

// Checks both moments at which a context is needed: making a compositor, and drawing with one that
// was made while a context was still current.
TEST_F(RenderTest, MakingACompositorWithoutAContextFails) {
    context_->release();
    try {
        FrameCompositor compositor;
        ADD_FAILURE() << "made a compositor without a context";
    } catch (const FrameCompositor::CompositorError& error) {
        EXPECT_EQ(error.kind(), FrameCompositor::CompositorError::Kind::noGpuDevice);
        EXPECT_STREQ(error.what(), "noGpuDevice: no OpenGL context is current on this thread");
    }
    // Nor can a frame be drawn without one.
    context_->makeCurrent();
    // The target is made while the context is current, so the exception expected below comes from
    // drawing and not from setting up the target.
    RenderTarget target(8, 8);
    context_->release();
    EXPECT_THROW(
        compositor_->render(*source_, target, makeProject(recording16x9, plainCanvas()), 0, std::nullopt),
        FrameCompositor::CompositorError);
    // The rest of the test, with the destruction of target and the fixture's teardown, runs with
    // the context current again.
    context_->makeCurrent();
}

// The line each kind shows. A GL failure of another kind than the compositor's keeps its own line.
TEST(CompositorErrors, EachKindReadsAsOneLine) {
    using E = FrameCompositor::CompositorError;
    // A line is the kind's name, followed by a colon and the detail if there is one. The second
    // row has a detail that itself begins with another error's name, which must come through
    // unchanged.
    const std::pair<E, const char*> lines[] = {
        {E(E::Kind::shaderCompilationFailed, "fragment shader: 0:12(3): error: syntax error"),
         "shaderCompilationFailed: fragment shader: 0:12(3): error: syntax error"},
        {E(E::Kind::noGpuDevice, "textureUnavailable: size 0 x 4 outside 1 ... 16384"),
         "noGpuDevice: textureUnavailable: size 0 x 4 outside 1 ... 16384"},
        {E(E::Kind::noCommandQueue), "noCommandQueue"},
        {E(E::Kind::noCommandBuffer, "the target's framebuffer is not complete"),
         "noCommandBuffer: the target's framebuffer is not complete"},
    };
    std::set<E::Kind> kinds;
    for (const auto& [error, line] : lines) {
        EXPECT_STREQ(error.what(), line);
        kinds.insert(error.kind());
    }
    // The set drops repeats, so its size is the number of different kinds in the table. A kind
    // added to the enum without a row here makes the sizes differ.
    EXPECT_EQ(kinds.size(), allCases<E::Kind>().size()) << "a kind without its line";
}

// One canvas is drawn with each background in turn. Apart from the check of the surface's middle,
// the samples lie in the margin, left of x = 16, right of x = 144 or within 9 rows of the top or
// bottom, or in a corner.
TEST_F(RenderTest, BackgroundKinds) {
    Canvas canvas = plainCanvas();
    const Frame solid = render(makeProject(recording16x9, canvas), 160, 90);
    EXPECT_RGBA_NEAR(solid.at(2, 2), backgroundColour, 1);
    EXPECT_RGBA_NEAR(solid.at(80, 45), green, 1);

    canvas.background = Background::linearGradient("#FF0000", "#0000FF", 0);
    const Frame across = render(makeProject(recording16x9, canvas), 160, 90);
    // The first pixel's centre lies at 0.5 / 160 = 0.003 of the way, so red is 254.2 and blue 0.8.
    // No pixel shows a pure end colour.
    EXPECT_RGBA_NEAR(across.at(0, 2), (Rgba{254, 0, 1, 255}), 1);
    EXPECT_RGBA_NEAR(across.at(159, 2), (Rgba{1, 0, 254, 255}), 1);
    EXPECT_RGBA_NEAR(across.at(79, 2), (Rgba{128, 0, 127, 255}), 2); // the middle columns mix evenly
    EXPECT_RGBA_NEAR(across.at(80, 2), (Rgba{127, 0, 128, 255}), 2);

    canvas.background = Background::linearGradient("#FF0000", "#0000FF", 90);
    const Frame down = render(makeProject(recording16x9, canvas), 160, 90);
    // At 90 degrees the colours run down the canvas. The first row's centre is at 0.5 / 90 =
    // 0.0056, which gives red 253.6 and blue 1.4.
    EXPECT_RGBA_NEAR(down.at(2, 0), (Rgba{254, 0, 1, 255}), 2);
    EXPECT_RGBA_NEAR(down.at(2, 89), (Rgba{1, 0, 254, 255}), 2);
    EXPECT_RGBA_NEAR(down.at(159, 44), (Rgba{128, 0, 127, 255}), 2);

    canvas.background = Background::meshGradient({"#FF0000", "#0000FF"});
    const Frame diagonal = render(makeProject(recording16x9, canvas), 160, 90);
    // The two colours run at 45 degrees. The gradient is as long as the canvas measured along that
    // direction, (160 + 90) × 0.7071 = 176.78 pixels, so its ends fall on the top-left and
    // bottom-right corners.
    EXPECT_RGBA_NEAR(diagonal.at(0, 0), (Rgba{254, 0, 1, 255}), 2);
    EXPECT_RGBA_NEAR(diagonal.at(159, 89), (Rgba{1, 0, 254, 255}), 2);
    // The top-right corner lies at t = 0.5 + (79.5 − 44.5) × 0.7071 / 176.78 = 0.64 on this canvas.
    EXPECT_RGBA_NEAR(diagonal.at(159, 0), (Rgba{92, 0, 163, 255}), 2);
}

TEST_F(RenderTest, TransparentCanvasKeepsAlphaAndTheEdgeIsNotDarkened) {
    Canvas canvas = plainCanvas();
    canvas.background = Background::transparent();
    const Frame frame = render(makeProject(recording16x9, canvas), 160, 90);
    EXPECT_EQ(frame.at(2, 2), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(frame.at(159, 89), (Rgba{0, 0, 0, 0}));
    EXPECT_RGBA_NEAR(frame.at(80, 45), green, 1);
    // The surface's left edge is x = 16: pixel 15 lies half a pixel outside, 16 half a pixel inside.
    const Rgba outside = frame.at(15, 45), inside = frame.at(16, 45);
    // Coverage is a smoothstep from one pixel outside the edge to one pixel inside. Half a pixel
    // outside is t = 0.25, giving 0.25² × (3 − 0.5) = 0.15625; half a pixel inside is t = 0.75,
    // giving 0.75² × (3 − 1.5) = 0.84375.
    EXPECT_NEAR(outside.a, 0.15625 * 255, 2);
    EXPECT_NEAR(inside.a, 0.84375 * 255, 2);
    // Alpha is replaced by 255 to compare the colour alone, which must stay full green at partial
    // coverage. Mixed with the background's black, the outer pixel's green would drop to about 200
    // × 0.156 = 31.
    EXPECT_RGBA_NEAR((Rgba{outside.r, outside.g, outside.b, 255}), green, 2);
    EXPECT_RGBA_NEAR((Rgba{inside.r, inside.g, inside.b, 255}), green, 2);
}

TEST_F(RenderTest, InsetAndRoundedCorners) {
    Canvas canvas = plainCanvas(0.1); // the surface is 128 × 72 at (16, 9)
    canvas.cornerRadius = 12;
    const Frame frame = render(makeProject(recording16x9, canvas), 160, 90);
    EXPECT_RGBA_NEAR(frame.at(10, 45), backgroundColour, 1); // in the inset
    EXPECT_RGBA_NEAR(frame.at(14, 45), backgroundColour, 1); // 1.5 pixels outside the edge
    EXPECT_RGBA_NEAR(frame.at(18, 45), green, 1);
    // The corner's arc is centred on (28, 21). This pixel's centre is 11.5 away from it on both
    // axes, 16.3 in all, which is beyond the radius of 12. Pixel (143, 80) is its mirror image at
    // the opposite corner.
    EXPECT_RGBA_NEAR(frame.at(16, 9), backgroundColour, 1); // cut off by the rounded corner
    EXPECT_RGBA_NEAR(frame.at(143, 80), backgroundColour, 1);
    EXPECT_RGBA_NEAR(frame.at(28, 12), green, 1); // inside the corner's arc
}

TEST_F(RenderTest, ShadowFallsOffOverItsRadius) {
    Canvas canvas = plainCanvas(0.1);
    canvas.background = Background::transparent();
    canvas.shadow = Shadow{20, 0.5, {0, 0}};
    const Frame frame = render(makeProject(recording16x9, canvas), 160, 90);
    // The alpha expected d pixels outside the surface: the full 0.5 at the edge, falling along a
    // smoothstep to 0 at the radius of 20. The clamp keeps it at 0 farther out.
    auto expectedAlpha = [](double d) {
        const double t = std::clamp(d / 20, 0.0, 1.0);
        return 0.5 * (1 - t * t * (3 - 2 * t)) * 255;
    };
    // The left edge is the nearest one on the middle row, so d is purely horizontal: 15.5, 10.5
    // and 1.5, for alphas of about 16, 59 and 125. Pixel 14 is the closest one that the edge's own
    // smoothing does not reach.
    for (int x : {0, 5, 14}) {
        const Rgba pixel = frame.at(x, 45);
        EXPECT_NEAR(pixel.a, expectedAlpha(16 - (x + 0.5)), 1.5) << "x " << x;
        EXPECT_EQ((Rgba{pixel.r, pixel.g, pixel.b, 0}), (Rgba{0, 0, 0, 0})) << "x " << x;
    }
    EXPECT_GT(frame.at(14, 45).a, frame.at(5, 45).a);
    EXPECT_GT(frame.at(5, 45).a, frame.at(0, 45).a);
}

TEST_F(RenderTest, ShadowOffsetMovesIt) {
    Canvas canvas = plainCanvas(0.1);
    canvas.background = Background::transparent();
    // The surface covers y from 9 to 81, and the shadow moved by 8 covers 17 to 89. Row 4 is 12.5
    // pixels above it, beyond the radius of 4, while row 85 is 3.5 pixels inside it.
    canvas.shadow = Shadow{4, 1, {0, 8}};
    const Frame frame = render(makeProject(recording16x9, canvas), 160, 90);
    EXPECT_EQ(frame.at(80, 4).a, 0);                             // above: the shadow moved down
    EXPECT_RGBA_NEAR(frame.at(80, 85), (Rgba{0, 0, 0, 255}), 1); // below the surface, inside the shadow
}

// A point of the picture inside each part of a device: body, screen well, base, camera housing.
TEST_F(RenderTest, DeviceFramesDrawBodyScreenWellBaseAndHousing) {
    const Rgba well{5, 5, 6, 255}; // (0.02, 0.02, 0.025)
    for (const DeviceFrame& device : DeviceFrame::all()) {
        SCOPED_TRACE(device.id);
        Canvas canvas = plainCanvas(0.06);
        canvas.deviceFrame = device;
        const Project project = makeProject(Size{1000, 1000}, canvas); // square: letterboxed on every device
        const Size size{1280, 720};
        // The sample points are read off the same uniforms that drive the shader, so they follow a
        // device's proportions. What is tested is that each part is painted where the layout puts
        // it.
        const FrameUniforms u = FrameCompositor::uniforms(project, 0, size, {});
        const Frame frame = render(project, 1280, 720);
        auto at = [&](double x, double y) { return frame.at(static_cast<int>(x), static_cast<int>(y)); };
        const Float4 c = colorFromHex(device.bodyColor);
        const Rgba body{static_cast<int>(std::lround(c[0] * 255)), static_cast<int>(std::lround(c[1] * 255)),
                        static_cast<int>(std::lround(c[2] * 255)), 255};

        const double bodyCentreX = u.bodyOrigin[0] + u.bodySize[0] / 2;
        const double screenBottom = u.screenOrigin[1] + u.screenSize[1];
        const double bodyBottom = u.bodyOrigin[1] + u.bodySize[1];
        EXPECT_RGBA_NEAR(at(bodyCentreX, (screenBottom + bodyBottom) / 2), body, 2); // lower bezel

        // The well shows beside or above the letterboxed recording.
        if (u.surfaceSize[0] < u.screenSize[0] - 8)
            EXPECT_RGBA_NEAR(
                at((u.screenOrigin[0] + u.surfaceOrigin[0]) / 2, u.screenOrigin[1] + u.screenSize[1] / 2),
                well, 1);
        else
            EXPECT_RGBA_NEAR(
                at(u.screenOrigin[0] + u.screenSize[0] / 4, (u.screenOrigin[1] + u.surfaceOrigin[1]) / 2),
                well, 1);
        EXPECT_RGBA_NEAR(
            at(u.surfaceOrigin[0] + u.surfaceSize[0] / 2, u.surfaceOrigin[1] + u.surfaceSize[1] / 2), green,
            1);

        // A tenth of the body's height is the room the layout leaves below a body with a base. The
        // sample heights below are fractions of it, counted from the body's bottom edge.
        const double baseHeight = u.bodySize[1] * 0.10;
        if (device.kind == DeviceFrame::Kind::laptop) {
            EXPECT_RGBA_NEAR(at(bodyCentreX + u.bodySize[0] * 0.3, bodyBottom + baseHeight * 0.28), body, 2);
            // The laptop's base is thinner than the room left for it, so near the bottom of that
            // room the background shows again.
            EXPECT_RGBA_NEAR(at(bodyCentreX, bodyBottom + baseHeight * 0.9), backgroundColour, 1);
        } else if (device.kind == DeviceFrame::Kind::display) {
            EXPECT_RGBA_NEAR(at(bodyCentreX, bodyBottom + baseHeight * 0.5), body, 2); // neck
            // At 0.12 of the body's width from the middle, a point is past the neck but still on
            // the foot. The same column therefore shows the background at half the height and the
            // body's colour at the foot.
            EXPECT_RGBA_NEAR(at(bodyCentreX + u.bodySize[0] * 0.12, bodyBottom + baseHeight * 1.05), body,
                             2); // foot
            EXPECT_RGBA_NEAR(at(bodyCentreX + u.bodySize[0] * 0.12, bodyBottom + baseHeight * 0.5),
                             backgroundColour, 1);
        } else {
            EXPECT_RGBA_NEAR(at(bodyCentreX, bodyBottom + 4), backgroundColour, 1); // no base
        }

        // The housing reaches into the top bezel at the middle; beside it the bezel is the body's colour.
        const double inBezel = u.screenOrigin[1] - 1.5;
        const double screenCentreX = u.screenOrigin[0] + u.screenSize[0] / 2;
        // This point is in the same bezel row but 0.3 of the screen's width from the middle, clear
        // of any housing, so it must show the body's colour on devices with a notch too.
        EXPECT_RGBA_NEAR(at(screenCentreX + u.screenSize[0] * 0.3, inBezel), body, 2);
        if (device.hasNotch)
            EXPECT_RGBA_NEAR(at(screenCentreX, inBezel), well, 1);
        else
            EXPECT_RGBA_NEAR(at(screenCentreX, inBezel), body, 2);
    }
}

// Compares the drawn frame with the inverse mapping recomputed here on the CPU. Only the
// horizontal position decides, because the middle row passes half a pixel from the tilt centre and
// so stays well within the surface's top and bottom.
TEST_F(RenderTest, TiltShowsThePlaneInPerspective) {
    Canvas canvas = plainCanvas(0.1);
    const Frame flat = render(makeProject(recording16x9, canvas), 160, 90);
    canvas.tilt = {0, 40};
    const Project project = makeProject(recording16x9, canvas);
    const FrameUniforms u = FrameCompositor::uniforms(project, 0, Size{160, 90}, {});
    const Frame tilted = render(project, 160, 90);

    // Where each pixel of the middle row lands on the untilted plane decides what it shows.
    int changed = 0, checked = 0;
    for (int x = 0; x < 160; ++x) {
        const double px = x + 0.5 - u.tiltCenter[0], py = 45.5 - u.tiltCenter[1];
        double m[3];
        // Multiplies the inverse matrix by (px, py, 1), measured from the tilt centre;
        // tiltInverseAt takes the column first.
        for (int r = 0; r < 3; ++r)
            m[r] = u.tiltInverseAt(0, r) * px + u.tiltInverseAt(1, r) * py + u.tiltInverseAt(2, r);
        // Dividing by m[2] gives the perspective and also cancels the matrix's overall scale, so
        // the matrix need not be normalised.
        const double sx = m[0] / m[2] + u.tiltCenter[0];
        const double left = u.surfaceOrigin[0], right = u.surfaceOrigin[0] + u.surfaceSize[0];
        const double margin = std::min(sx - left, right - sx); // positive inside
        // Within two pixels of an edge the colour is a blend of surface and background, so neither
        // expected colour would fit.
        if (std::abs(margin) < 2) continue;
        ++checked;
        const Rgba expected = margin > 0 ? green : backgroundColour;
        EXPECT_RGBA_NEAR(tilted.at(x, 45), expected, 1) << "x " << x;
        if (!(tilted.at(x, 45) == flat.at(x, 45))) ++changed;
    }
    // Guards the loop itself: a mapping that put most pixels near an edge would skip them and pass
    // with hardly anything compared.
    EXPECT_GT(checked, 120);
    EXPECT_GT(changed, 4); // the tilt moved the surface's edges
}

// A source of 4 × 3 blocks, each its own colour, 160 × 90 pixels.
Rgba block(int x, int y) {
    // Integer division turns a pixel into its block. Red steps through 30, 90, 150 and 210 across
    // and green through 30, 90 and 150 down, so neighbouring blocks differ by 60, far more than
    // the tolerance.
    return {60 * (x / 40) + 30, 60 * (y / 30) + 30, 100, 255};
}
Rgba blockAt(int column, int row) {
    return block(column * 40, row * 30);
}

TEST_F(RenderTest, ZoomedCameraSamplesTheExpectedSourcePixel) {
    setSource(160, 90, block);
    const Canvas canvas = plainCanvas(0.1); // surface 128 × 72 at (16, 9)
    const Frame rest = render(makeProject(recording16x9, canvas), 160, 90);
    // The pixel is (28.5 − 16) / 128 = 0.098 across the surface. At rest that is source x = 15.6,
    // in column 0.
    EXPECT_RGBA_NEAR(rest.at(28, 45), blockAt(0, 1), 1);

    const Frame zoomed = render(makeProject(recording16x9, canvas, {heldBeat({0.6, 0.5}, 2)}), 160, 90, 5);
    EXPECT_RGBA_NEAR(zoomed.at(80, 45), blockAt(2, 1), 1); // the middle shows the camera's centre
    // The sample is the centre plus the offset from the middle divided by the zoom: 0.6 + (0.098 −
    // 0.5) / 2 = 0.399. That is source x = 63.8, in column 1, where the unzoomed frame shows
    // column 0.
    EXPECT_RGBA_NEAR(zoomed.at(28, 45), blockAt(1, 1), 1); // a tenth across shows 0.4 of the source
    EXPECT_RGBA_NEAR(zoomed.at(80, 12), blockAt(2, 0), 1);

    // Near the edge the sample position is clamped, not the camera: the edge pixels stretch.
    const Frame edge = render(makeProject(recording16x9, canvas, {heldBeat({0.95, 0.5}, 2)}), 160, 90, 5);
    // This pixel is 0.949 across, which maps to 0.95 + 0.449 / 2 = 1.17. Clamped to the source's
    // edge, it still shows the last column.
    EXPECT_RGBA_NEAR(edge.at(137, 45), blockAt(3, 1), 1);
    EXPECT_RGBA_NEAR(edge.at(141, 45), blockAt(3, 1), 1);
}

// Keeps the canvas and the recording fixed so that a test varies only the CursorFrame: position as
// a fraction of the recording, opacity, scale, ripple progress (−1 for no ripple) and ripple
// position.
class PointerTest : public RenderTest {
protected:
    // Canvas 320 × 180: the surface is 256 × 144 at (32, 18); a pointer of scale 4 is 25.2 pixels.
    Frame renderWith(const CursorFrame& cursor) {
        return render(makeProject(recording16x9, plainCanvas(0.1)), 320, 180, 0, cursor);
    }
};

TEST_F(PointerTest, ArrowWithOutlineAtThePointerTip) {
    const Frame frame = renderWith(CursorFrame{{0.5, 0.5}, 1, 4, -1, {0, 0}}); // tip at (160, 90)
    EXPECT_RGBA_NEAR(frame.at(163, 102), (Rgba{255, 255, 255, 255}), 1);       // inside the arrow
    EXPECT_RGBA_NEAR(frame.at(158, 102), (Rgba{0, 0, 0, 255}), 1);             // its outline, left of it
    EXPECT_RGBA_NEAR(frame.at(156, 102), green, 1);
    EXPECT_RGBA_NEAR(frame.at(170, 95), green, 1); // right of the arrow's upper edge

    // The same pointer at opacity 0 must leave the pixel that was white as plain surface.
    const Frame hidden = renderWith(CursorFrame{{0.5, 0.5}, 0, 4, -1, {0, 0}});
    EXPECT_RGBA_NEAR(hidden.at(163, 102), green, 1);
}

TEST_F(PointerTest, PointerIsClippedToTheSurface) {
    const Frame outside = renderWith(CursorFrame{{-0.1, 0.5}, 1, 4, -1, {0, 0}}); // tip at x = 6.4
    EXPECT_RGBA_NEAR(outside.at(10, 102), backgroundColour, 1);

    const Frame edge = renderWith(CursorFrame{{0.99, 0.5}, 1, 4, -1, {0, 0}}); // tip at x = 285.4
    // The surface ends at x = 288. Pixel 287 is its last column and still shows the arrow, which
    // must stop there.
    EXPECT_RGBA_NEAR(edge.at(287, 108), (Rgba{255, 255, 255, 255}), 1);
    EXPECT_RGBA_NEAR(edge.at(295, 108), backgroundColour, 1); // the arrow's part beyond the surface
}

TEST_F(PointerTest, RippleRingAroundTheClick) {
    // Progress 0.5: radius mix(2, 45.36, 0.5) = 23.68 around (160, 90), alpha about 0.45.
    const Frame frame = renderWith(CursorFrame{{0.5, 0.5}, 0, 4, 0.5, {0.5, 0.5}});
    // White laid over the green at about 0.447: red and blue become 0.447 × 255 = 114, and green
    // 200 + 0.447 × 55 = 225. The pointer's opacity is 0, so the ring has to be drawn without it.
    const Rgba ring{114, 225, 114, 255};
    // Pixels 183 and 136 have their centres at 183.5 and 136.5, both 23.5 from the click and so on
    // the ring. The click's own pixel and one 40 pixels out must stay green.
    EXPECT_RGBA_NEAR(frame.at(183, 90), ring, 3);
    EXPECT_RGBA_NEAR(frame.at(136, 90), ring, 3);
    EXPECT_RGBA_NEAR(frame.at(160, 90), green, 1);
    EXPECT_RGBA_NEAR(frame.at(200, 90), green, 1);

    const Frame none = renderWith(CursorFrame{{0.5, 0.5}, 0, 4, -1, {0.5, 0.5}});
    EXPECT_RGBA_NEAR(none.at(183, 90), green, 1);
    // At progress 1 the radius would be 45.36. Pixel 204 is 44.5 from the click, where a ring
    // would show if one were still drawn.
    const Frame ended = renderWith(CursorFrame{{0.5, 0.5}, 0, 4, 1, {0.5, 0.5}});
    EXPECT_RGBA_NEAR(ended.at(204, 90), green, 1); // a finished ring draws nothing
}

TEST_F(PointerTest, PointerFollowsTheZoomedContent) {
    // Zoomed 2× on (0.6, 0.5): the source point (0.55, 0.5) sits 0.1 of the surface left of the middle.
    const Project project = makeProject(recording16x9, plainCanvas(0.1), {heldBeat({0.6, 0.5}, 2)});
    const Frame frame = render(project, 320, 180, 5, CursorFrame{{0.55, 0.5}, 1, 2, -1, {0, 0}});
    // tip at (160 - 25.6, 90); size 12.6 × 2 = 25.2
    EXPECT_RGBA_NEAR(frame.at(137, 102), (Rgba{255, 255, 255, 255}), 1);
    // The outline does not cover this pixel fully, so a bound on its brightest channel replaces an
    // exact colour.
    const Rgba outline = frame.at(132, 102); // mostly the black outline
    EXPECT_LT(std::max({outline.r, outline.g, outline.b}), 60) << outline;
    EXPECT_RGBA_NEAR(frame.at(129, 102), green, 1);
}

TEST_F(RenderTest, EmptySurfaceDrawsOnlyTheBackground) {
    // An inset of 0.5 leaves a surface of size 0 (and with `fill` a crop of 0): nothing but the
    // background may come out, whatever the pointer and the corners.
    for (ContentMode mode : {ContentMode::fit, ContentMode::fill}) {
        Canvas canvas = plainCanvas(0.5);
        canvas.contentMode = mode;
        // Pointer and ripple are both switched on and sit at the canvas's middle, exactly where
        // the empty surface lies, so either would show there if it were not clipped away.
        const Frame frame = render(makeProject(recording16x9, canvas), 160, 90, 0,
                                   CursorFrame{{0.5, 0.5}, 1, 1, 0.2, {0.5, 0.5}});
        // Counting gives one failure per mode instead of up to 14,400 messages.
        int wrong = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 160; ++x)
                if (!testing::near(frame.at(x, y), backgroundColour, 1)) ++wrong;
        EXPECT_EQ(wrong, 0) << "mode " << static_cast<int>(mode);
    }
}

TEST_F(RenderTest, ScreenTargetGetsTrueChannelOrder) {
    Canvas canvas = plainCanvas();
    // Red is 255 and blue 0, so swapped channels cannot go unnoticed.
    canvas.background = Background::solid("#FF8000");
    RenderTarget target(32, 18);
    compositor_->render(*source_, FrameCompositor::ScreenTarget{target.framebuffer(), 32, 18},
                        makeProject(recording16x9, canvas), 0, std::nullopt);
    // The margin is 3.2 × 1.8 pixels, so the first pixel in memory is a corner of plain background
    // whichever row is stored first.
    const auto bytes = target.readBgra();
    // Stored as red, green, blue, alpha bytes: what a shown framebuffer expects.
    EXPECT_EQ(bytes[0], 255);
    EXPECT_NEAR(bytes[1], 128, 1);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 255);
}

TEST_F(RenderTest, PreparedCompositorCompilesNothingMoreForAnyFrame) {
    RenderTarget target(160, 90);
    const FrameCompositor::ScreenTarget screen{target.framebuffer(), 160, 90};
    compositor_->prepare(*source_, screen);
    // The count after prepare is the baseline; a frame that needed another shader variant would
    // raise it.
    const std::size_t prepared = compositor_->compiledVariants();

    // Frames that between them use every pass and every kind of region.
    const CaptionStyle style("DejaVu Sans", 0.1, true, CaptionStyle::Position::bottom, "#FFFFFF", "#FF0000",
                             0.5);
    // The word runs from 0 to 5 seconds, so a caption is due at time 1, when the frames below are
    // drawn.
    const CaptionTrack captions({CaptionTrack::Cue(Uuid(), {{"Hello", 0, 5, 0.9}})}, style, true);
    std::vector<Canvas> canvases;
    for (const Background& background :
         {Background::solid("#204060"), Background::linearGradient("#000000", "#FFFFFF", 30),
          Background::transparent()})
        for (bool shadow : {false, true})
            for (bool device : {false, true})
                for (bool tilt : {false, true}) {
                    // Three backgrounds, with and without shadow, device and tilt, make 24
                    // canvases. The backgrounds stand for modes 0, 1 and 2, the modes that
                    // FrameLayoutTests finds for the background kinds it lists.
                    Canvas canvas = plainCanvas(0.06);
                    canvas.background = background;
                    canvas.cornerRadius = 8;
                    if (shadow) canvas.shadow = Shadow{20, 0.5, {0, 6}};
                    if (device) canvas.deviceFrame = DeviceFrame::all().front();
                    if (tilt) canvas.tilt = {10, 20};
                    canvases.push_back(canvas);
                }
    for (const Canvas& canvas : canvases)
        for (bool withCaptions : {false, true}) {
            const Project project =
                makeProject(recording16x9, canvas, {}, withCaptions ? std::optional(captions) : std::nullopt);
            // Called 48 times, once per canvas with captions and once without. The pointer is
            // visible and a ripple is running in each, so those parts are drawn as well.
            compositor_->render(*source_, screen, project, 1, CursorFrame{{0.5, 0.5}, 1, 1, 0.2, {0.5, 0.5}});
        }
    EXPECT_EQ(compositor_->compiledVariants(), prepared);
}

} // namespace
} // namespace ostraline
