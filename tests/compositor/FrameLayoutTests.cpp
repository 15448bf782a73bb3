/*
 * Checks the numbers that FrameCompositor::uniforms works out from a project, a time, an output
 * size and an optional pointer, without drawing anything. The tests need no fixture and share no
 * state: each builds a project with makeProject, usually from workedCanvas, and compares fields of
 * the returned FrameUniforms. The chain under test runs from the inset to the available area, then
 * to the device's body and screen, and last to the surface that holds the recording. TiltTransform
 * and backgroundComponents are also tested directly, as their results feed the same struct.
 */
#include "CompositorFixtures.hpp"
#include "compositor/FrameCompositor.hpp"
#include "compositor/TiltTransform.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace ostraline {
namespace {

using testing::heldBeat;
using testing::makeProject;

// At 1920 × 1080 an inset of 0.06 takes 115.2 pixels from the left and right and 64.8 from the top
// and bottom. The available area is thus 1689.6 × 950.4, wider in shape (1.78) than the recording
// (1.6).
const Size hd{1920, 1080};
const Size recording16x10{2880, 1800};

// Unlike plainCanvas this keeps the Canvas defaults, so the expected values here depend on them: a
// changed default inset or corner radius changes the results.
Canvas workedCanvas() {
    Canvas canvas; // inset 0.06, no device, no tilt
    canvas.contentMode = ContentMode::fit;
    return canvas;
}

// A tolerance of 0 is used for values a float holds exactly, such as 0.25 or 1920. Values such as
// 0.3 need a small one, because the actual numbers are floats and the expected ones doubles.
void expectPair(const std::array<float, 2>& actual, double x, double y, double tolerance, const char* what) {
    EXPECT_NEAR(actual[0], x, tolerance) << what << ".x";
    EXPECT_NEAR(actual[1], y, tolerance) << what << ".y";
}

TEST(FrameLayout, FitLimitsTheRecordingByTheAvailableHeight) {
    const FrameUniforms u = FrameCompositor::uniforms(makeProject(recording16x10, workedCanvas()), 0, hd, {});
    expectPair(u.canvasSize, 1920, 1080, 0, "canvasSize");
    // The height limits the recording: 950.4 × 1.6 = 1520.64 wide, centred at (1920 − 1520.64) / 2
    // = 199.68.
    expectPair(u.surfaceOrigin, 199.68, 64.8, 1e-3, "surfaceOrigin");
    expectPair(u.surfaceSize, 1520.64, 950.4, 1e-3, "surfaceSize");
    expectPair(u.screenOrigin, 115.2, 64.8, 1e-3, "screenOrigin"); // the available area
    expectPair(u.screenSize, 1689.6, 950.4, 1e-3, "screenSize");
    expectPair(u.cameraCenter, 0.5, 0.5, 0, "cameraCenter");
    EXPECT_EQ(u.cameraScale, 1);
    expectPair(u.sourceCrop, 1, 1, 0, "sourceCrop");
    // Without a device the body is the surface itself, while the screen fields above hold the
    // whole available area.
    EXPECT_EQ(u.bodyOrigin, u.surfaceOrigin);
    EXPECT_EQ(u.bodySize, u.surfaceSize);
    EXPECT_EQ(u.tiltEnabled, 0);
    EXPECT_EQ(u.deviceMode, 0);
    EXPECT_EQ(u.bodyRadius, 12); // the canvas's corner radius without a device
    EXPECT_EQ(u.captionSize, (std::array<float, 2>{0, 0}));
}

TEST(FrameLayout, FillCropsAndMovesFromTheAnchorToTheBeatAsTheZoomGrows) {
    Canvas canvas = workedCanvas();
    canvas.contentMode = ContentMode::fill;
    canvas.contentAnchor = {0.5, 0.2};

    const FrameUniforms rest = FrameCompositor::uniforms(makeProject(recording16x10, canvas), 0, hd, {});
    expectPair(rest.surfaceOrigin, 115.2, 64.8, 1e-3, "surfaceOrigin");
    expectPair(rest.surfaceSize, 1689.6, 950.4, 1e-3, "surfaceSize");
    // The surface now takes the whole area, which is wider than the recording. The full width
    // shows, but only 1.6 / 1.778 = 0.9 of the height.
    expectPair(rest.sourceCrop, 1, 0.9, 1e-6, "sourceCrop");
    expectPair(rest.cameraCenter, 0.5, 0.2, 1e-7, "cameraCenter at rest");

    // The centre moves from the anchor to the beat in step with the zoom and arrives at 1.35. At
    // 1.175 it is halfway, (0.5 + 0.8) / 2 = 0.65 and (0.2 + 0.6) / 2 = 0.4, and beyond 1.35 it
    // stays on the beat.
    struct Case {
        double scale;
        double x, y;
    } cases[] = {{1.175, 0.65, 0.4}, {1.35, 0.8, 0.6}, {2.0, 0.8, 0.6}};
    for (const auto& [scale, x, y] : cases) {
        const FrameUniforms u = FrameCompositor::uniforms(
            makeProject(recording16x10, canvas, {heldBeat({0.8, 0.6}, scale)}), 5, hd, {});
        expectPair(u.cameraCenter, x, y, 1e-6, "cameraCenter");
        EXPECT_FLOAT_EQ(u.cameraScale, static_cast<float>(scale));
    }
}

TEST(FrameLayout, TiltShrinksTheAreaAndInvertsTheForwardMatrix) {
    Canvas canvas = workedCanvas();
    canvas.tilt = {10, 0};
    const FrameUniforms flat =
        FrameCompositor::uniforms(makeProject(recording16x10, workedCanvas()), 0, hd, {});
    const FrameUniforms tilted = FrameCompositor::uniforms(makeProject(recording16x10, canvas), 0, hd, {});
    // A tilted plane gets a smaller area: sin 10° = 0.1736, so the factor is 1 / (1 + 0.0955) =
    // 0.9128. The second check holds the formula to a plain number.
    EXPECT_NEAR(tilted.surfaceSize[1] / flat.surfaceSize[1],
                1 / (std::sin(10 * std::numbers::pi / 180) * 0.55 + 1), 1e-6);
    EXPECT_NEAR(tilted.surfaceSize[1] / flat.surfaceSize[1], 0.9128, 1e-4);
    EXPECT_EQ(tilted.tiltEnabled, 1);
    expectPair(tilted.tiltCenter, 960, 540, 1e-3, "tiltCenter");

    // tiltInverse × forward is the identity.
    const Matrix3 m = TiltTransform::forward(canvas.tilt, 1920 * 2.2);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) {
            // One element of the product at the given row and column. The forward matrix is stored
            // column by column, so its element k of a column is at col × 3 + k.
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += tilted.tiltInverseAt(k, row) * m[static_cast<std::size_t>(col * 3 + k)];
            EXPECT_NEAR(sum, row == col ? 1 : 0, 1e-5) << col << "," << row;
        }

    // Untilted, the inverse is the identity up to the homogeneous scale 1 / focal.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(flat.tiltInverseAt(col, row) * 1920 * 2.2, row == col ? 1 : 0, 1e-6)
                << col << "," << row;
    // The flag is off although the matrix is still filled in, so an untilted frame also carries a
    // valid inverse.
    EXPECT_EQ(flat.tiltEnabled, 0);
}

// The list is written column by column, for a focal length of 100. Two different angles are used
// so that exchanged axes would show: the first column comes to about 70.7, 35.4 and 0.61.
TEST(FrameLayout, TiltForwardMatrixColumns) {
    const Matrix3 m = TiltTransform::forward(Tilt{30, 45}, 100);
    const double ax = std::numbers::pi / 6, ay = std::numbers::pi / 4;
    const double expected[9] = {100 * std::cos(ay),
                                100 * std::sin(ax) * std::sin(ay),
                                std::cos(ax) * std::sin(ay),
                                0,
                                100 * std::cos(ax),
                                -std::sin(ax),
                                0,
                                0,
                                100};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[static_cast<std::size_t>(i)], expected[i], 1e-5) << i;
}

TEST(FrameLayout, LaptopSitsAboveItsBaseAndFillsItsScreenWithAMatchingRecording) {
    Canvas canvas = workedCanvas();
    canvas.deviceFrame = DeviceFrame::macBookPro();
    const FrameUniforms u = FrameCompositor::uniforms(makeProject(recording16x10, canvas), 0, hd, {});
    // Body and base share the available height: 950.4 / 1.1 = 864 for the body, with 86.4 left
    // below it for the base.
    expectPair(u.bodySize, 1334.88, 864, 0.01, "bodySize");
    expectPair(u.bodyOrigin, 292.56, 64.8, 0.01, "bodyOrigin");
    expectPair(u.screenSize, 1305.51, 815.94, 0.01, "screenSize");
    expectPair(u.screenOrigin, 307.24, 86.16, 0.01, "screenOrigin");
    EXPECT_NEAR(u.bodyRadius, 24.03, 0.01);
    EXPECT_NEAR(u.screenRadius, 10.68, 0.01);
    EXPECT_NEAR(u.notchWidth, 186.88, 0.01);
    EXPECT_EQ(u.deviceMode, 3);
    // The plane turns about the body's middle, 64.8 + 864 / 2 = 496.8, and not about the canvas's
    // middle at 540.
    expectPair(u.tiltCenter, 960, 496.8, 0.01, "tiltCenter");
    expectPair(u.surfaceOrigin, u.screenOrigin[0], u.screenOrigin[1], 0.01, "surface fills the screen");
    expectPair(u.surfaceSize, u.screenSize[0], u.screenSize[1], 0.01, "surface fills the screen");
    const Float4 body = colorFromHex("#2B2B2E");
    EXPECT_EQ(u.bodyColor, body);
}

TEST(FrameLayout, DeviceModesAndBases) {
    struct Case {
        DeviceFrame device;
        float mode;
        bool base;
    } cases[] = {{DeviceFrame::iPhonePro(), 1, false},
                 {DeviceFrame::iPadPro(), 2, false},
                 {DeviceFrame::macBookAir(), 3, true},
                 {DeviceFrame::studioDisplay(), 4, true}};
    for (const auto& [device, mode, base] : cases) {
        Canvas canvas = workedCanvas();
        canvas.deviceFrame = device;
        const FrameUniforms u = FrameCompositor::uniforms(makeProject(recording16x10, canvas), 0, hd, {});
        EXPECT_EQ(u.deviceMode, mode) << device.id;
        // A body with a base leaves a tenth of its height free below it; the pair is centred.
        const double below = 1080 - (u.bodyOrigin[1] + u.bodySize[1]);
        // For the laptop above, 1080 − (64.8 + 864) = 151.2 lies below and 64.8 above, a
        // difference of 86.4, which is a tenth of 864. Without a base both margins are equal.
        EXPECT_NEAR(below - u.bodyOrigin[1], base ? u.bodySize[1] * 0.1 : 0, 1e-3) << device.id;
        EXPECT_EQ(u.notchWidth > 0, device.hasNotch) << device.id;
    }
}

TEST(FrameLayout, EmptyAndNegativeAreasStayFinite) {
    // An inset of 0.5 leaves an area of exactly 0 and 0.6 a negative one, so any aspect ratio
    // taken from the area could divide by zero.
    for (double inset : {0.5, 0.6}) {
        for (ContentMode mode : {ContentMode::fit, ContentMode::fill}) {
            Canvas canvas = workedCanvas();
            canvas.inset = inset;
            canvas.contentMode = mode;
            const FrameUniforms u = FrameCompositor::uniforms(makeProject(recording16x10, canvas), 0, hd, {});
            // Reads the whole struct as a row of floats, so that a new field is covered without a
            // line here. This works only while the struct holds nothing but floats.
            const float* values = reinterpret_cast<const float*>(&u);
            for (std::size_t i = 0; i < sizeof(u) / sizeof(float); ++i)
                EXPECT_TRUE(std::isfinite(values[i])) << "inset " << inset << " float " << i;
            if (inset == 0.5) expectPair(u.surfaceSize, 0, 0, 0, "empty surface");
        }
    }
    Canvas canvas = workedCanvas();
    canvas.inset = 0.5;
    canvas.contentMode = ContentMode::fill;
    // With an empty area the crop must come out as 0 across and 1 down, not as the NaN that 0 / 0
    // would give.
    EXPECT_EQ(FrameCompositor::uniforms(makeProject(recording16x10, canvas), 0, hd, {}).sourceCrop,
              (std::array<float, 2>{0, 1}));
}

TEST(FrameLayout, PointerFieldsAndSize) {
    const Project project = makeProject(recording16x10, workedCanvas());
    const FrameUniforms none = FrameCompositor::uniforms(project, 0, Size{1080, 1920}, std::nullopt);
    // Without a pointer the opacity is 0 and the ripple is −1, the value for no ripple. The size
    // is still filled in: 0.035 of the shorter side, 1080 × 0.035 = 37.8, which is why the output
    // here is upright.
    EXPECT_EQ(none.cursorOpacity, 0);
    EXPECT_EQ(none.rippleProgress, -1);
    EXPECT_NEAR(none.cursorSize, 37.8, 1e-4);

    const CursorFrame frame{{0.25, 0.75}, 0, 2, 0.5, {0.3, 0.4}};
    const FrameUniforms u = FrameCompositor::uniforms(project, 0, Size{1080, 1920}, frame);
    expectPair(u.cursorPosition, 0.25, 0.75, 0, "cursorPosition");
    expectPair(u.ripplePosition, 0.3, 0.4, 1e-7, "ripplePosition");
    EXPECT_EQ(u.cursorOpacity, 0); // hidden pointer, ripple still passed
    EXPECT_EQ(u.rippleProgress, 0.5);
    EXPECT_NEAR(u.cursorSize, 75.6, 1e-4);
}

// A small output shows that radii and offsets are passed on as given: scaled down from a
// 1080-pixel height to 180, the 20 would have become 3.3. The shadow's opacity travels as the
// alpha of its black colour.
TEST(FrameLayout, ShadowAndCornersStayInOutputPixels) {
    Canvas canvas = workedCanvas();
    canvas.cornerRadius = 20;
    canvas.shadow = Shadow{30, 0.5, {4, 8}};
    const FrameUniforms u =
        FrameCompositor::uniforms(makeProject(recording16x10, canvas), 0, Size{320, 180}, {});
    EXPECT_EQ(u.cornerRadius, 20);
    EXPECT_EQ(u.shadowRadius, 30);
    EXPECT_EQ(u.shadowOffset, (std::array<float, 2>{4, 8}));
    EXPECT_EQ(u.shadowColor, (Float4{0, 0, 0, 0.5f}));
}

TEST(FrameLayout, BackgroundComponents) {
    // The colour expected for a mesh without colours and for the image and blurred kinds.
    const Float4 dark = colorFromHex("#101014");
    const Float4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    struct Case {
        const char* name;
        Background background;
        Float4 top, bottom;
        float mode;
        double angle;
    } cases[] = {
        {"solid", Background::solid("#FF0000"), red, red, 0, 0},
        {"linear", Background::linearGradient("#FF0000", "#0000FF", 90), red, blue, 1, 90},
        {"mesh of three", Background::meshGradient({"#FF0000", "#0000FF", "#00FF00"}), red, blue, 1, 45},
        {"mesh of one", Background::meshGradient({"#0000FF"}), blue, blue, 1, 45},
        {"mesh of none", Background::meshGradient({}), dark, dark, 1, 45},
        {"image", Background::image(Url::fromFilePath("/tmp/a.png")), dark, dark, 0, 0},
        {"blurred", Background::blurredSource(20), dark, dark, 0, 0},
        {"transparent", Background::transparent(), Float4{0, 0, 0, 0}, Float4{0, 0, 0, 0}, 2, 0},
    };
    // A mesh uses its first two colours at 45 degrees, repeats a single one, and leaves out the
    // third. Mode 0 is one flat colour, 1 a gradient and 2 transparent.
    for (const auto& [name, background, top, bottom, mode, angle] : cases) {
        const auto components = FrameCompositor::backgroundComponents(background);
        EXPECT_EQ(components.top, top) << name;
        EXPECT_EQ(components.bottom, bottom) << name;
        EXPECT_EQ(components.mode, mode) << name;
        EXPECT_EQ(components.angle, angle) << name;
    }
    Canvas canvas = workedCanvas();
    canvas.background = Background::linearGradient("#FF0000", "#0000FF", 90);
    // backgroundComponents keeps the angle in degrees; the uniform holds radians, so 90 becomes π
    // / 2.
    EXPECT_FLOAT_EQ(FrameCompositor::uniforms(makeProject(recording16x10, canvas), 0, hd, {}).gradientAngle,
                    static_cast<float>(std::numbers::pi / 2));
}

} // namespace
} // namespace ostraline
