/*
 * Checks the easing curves and the camera transform a CameraSolver gives for a time. Most tests
 * make beats with beat(), put them in a track with solver() and compare centre and scale at chosen
 * times. With the default beat, centre (0.9, 0.5) and scale 2, an eased progress p shows as x =
 * 0.5 + 0.4p and scale = 1 + p, so either value reveals the progress.
 */
#include "trajectory/CameraSolver.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ostraline {
namespace {

using Transform = CameraSolver::Transform;

ZoomBeat beat(double start, double end, double rampIn, double rampOut, Easing easing = Easing::linear,
              Point center = {0.9, 0.5}, double scale = 2) {
    ZoomBeat b; // fields as given, unclamped
    b.start = start;
    b.end = end;
    b.center = center;
    b.scale = scale;
    b.rampIn = rampIn;
    b.rampOut = rampOut;
    b.easing = easing;
    return b;
}

CameraSolver solver(std::vector<ZoomBeat> beats) {
    return CameraSolver(CameraTrack(std::move(beats), CameraTrack::Style::dynamic));
}

TEST(Easing, CurvesAtTheirKeyPoints) {
    struct Case {
        Easing easing;
        double at0, atHalf, at1;
    };
    // The cubic curves at one half: easeIn gives 0.5³ = 0.125 and easeOut 1 - 0.5³ = 0.875. The
    // spring is already past its goal there, at about 1.088.
    const std::vector<Case> cases = {
        {Easing::linear, 0, 0.5, 1},
        {Easing::easeIn, 0, 0.125, 1},
        {Easing::easeOut, 0, 0.875, 1},
        {Easing::easeInOut, 0, 0.5, 1},
        {Easing::spring, 0, 1 - 2.70158 * 0.125 + 1.70158 * 0.25, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.easing));
        EXPECT_NEAR(apply(c.easing, 0), c.at0, 1e-12);
        EXPECT_NEAR(apply(c.easing, 0.5), c.atHalf, 1e-12);
        EXPECT_NEAR(apply(c.easing, 1), c.at1, 1e-12);
        // Outside 0...1 the progress is clamped before the curve.
        EXPECT_EQ(apply(c.easing, -0.5), apply(c.easing, 0));
        EXPECT_EQ(apply(c.easing, 1.5), apply(c.easing, 1));
    }
    // The two halves mirror each other: 4 x 0.25³ = 0.0625, and 1 - 4 x 0.25³ = 0.9375 at three
    // quarters.
    EXPECT_NEAR(apply(Easing::easeInOut, 0.25), 0.0625, 1e-15);
    EXPECT_NEAR(apply(Easing::easeInOut, 0.75), 0.9375, 1e-15);
    EXPECT_NEAR(apply(Easing::easeIn, 0.3), 0.027, 1e-15);
    // The spring overshoots by about a tenth near 0.58.
    EXPECT_NEAR(apply(Easing::spring, 0.58), 1.1, 0.001);
}

TEST(CameraSolver, AtRestWithoutAGoverningBeat) {
    EXPECT_EQ(solver({}).transform(3), Transform::identity());
    // The times lie a millisecond outside the beat, as both of its ends still belong to it.
    const CameraSolver one = solver({beat(1, 3, 0.5, 0.5)});
    EXPECT_EQ(one.transform(0.999), Transform::identity());
    EXPECT_EQ(one.transform(3.001), Transform::identity());
    EXPECT_EQ(Transform::identity(), (Transform{Point{0.5, 0.5}, 1}));
}

TEST(CameraSolver, RampsBlendFromRestTowardTheBeat) {
    // Centre (0.9, 0.5), scale 2, linear ramps of 0.5 s over [1, 3].
    struct Case {
        double t;
        double p;
    };
    const CameraSolver s = solver({beat(1, 3, 0.5, 0.5)});
    // At 1.25 s a quarter second of the half-second ramp has passed, so p is 0.5, x is 0.7 and the
    // scale 1.5. The way out counts the time left: 2.75 s has the same quarter second to go.
    const std::vector<Case> cases = {{1, 0}, {1.25, 0.5}, {1.5, 1}, {2, 1}, {2.5, 1}, {2.75, 0.5}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const Transform at = s.transform(c.t);
        EXPECT_NEAR(at.center.x, 0.5 + c.p * 0.4, 1e-12);
        EXPECT_DOUBLE_EQ(at.center.y, 0.5);
        EXPECT_NEAR(at.scale, 1 + c.p, 1e-12);
    }
}

TEST(CameraSolver, RampEdgeCases) {
    struct Case {
        std::string name;
        ZoomBeat beat;
        double t;
        double scale;
    };
    // Ramps of 1.5 s do not fit twice into a 2 s beat and are cut to 1 s, half its length, so they
    // meet at full zoom at 1 s and stand halfway at 0.5 s and 1.5 s. On the way out the curve gets
    // the share of the ramp still left: at 3.5 s of 4 that is 0.5, and easeIn makes it 0.125, a
    // scale of 1.125.
    const std::vector<Case> cases = {
        {"no ramps: full at start", beat(1, 3, 0, 0), 1, 2},
        {"no ramps: full at end", beat(1, 3, 0, 0), 3, 2},
        {"negative ramps act as none", beat(1, 3, -1, -1), 1, 2},
        {"ramps cut to half: midpoint full", beat(0, 2, 1.5, 1.5), 1, 2},
        {"ramps cut to half: quarter", beat(0, 2, 1.5, 1.5), 0.5, 1.5},
        {"ramps cut to half: three quarters", beat(0, 2, 1.5, 1.5), 1.5, 1.5},
        {"zero length: full at its instant", beat(4, 4, 0.35, 0.35), 4, 2},
        {"easeInOut halfway in", beat(0, 4, 1, 1, Easing::easeInOut), 0.5, 1.5},
        {"easeIn runs backwards on the way out", beat(0, 4, 1, 1, Easing::easeIn), 3.5, 1.125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(solver({c.beat}).transform(c.t).scale, c.scale, 1e-12);
    }
    EXPECT_EQ(solver({beat(4, 4, 0.35, 0.35)}).transform(4.0001), Transform::identity());
}

TEST(CameraSolver, SpringOvershootsTheBeat) {
    // The eased progress is about 1.1 here and is not clamped, which carries x to 0.5 + 0.4 x 1.1
    // = 0.94 and the scale to 2.1.
    const Transform at = solver({beat(0, 4, 1, 1, Easing::spring)}).transform(0.58);
    EXPECT_NEAR(at.center.x, 0.94, 0.001);
    EXPECT_NEAR(at.scale, 2.1, 0.002);
}

TEST(CameraSolver, OverlapsGoToTheLatestStart) {
    // Without ramps a beat is at full zoom throughout, so the scale alone tells which one governs.
    const ZoomBeat first = beat(1, 5, 0, 0, Easing::linear, {0.2, 0.2}, 3);
    const ZoomBeat second = beat(1, 4, 0, 0, Easing::linear, {0.8, 0.8}, 1.5);
    // Equal starts: the one stored first governs.
    EXPECT_DOUBLE_EQ(solver({first, second}).transform(2).scale, 3);
    EXPECT_DOUBLE_EQ(solver({second, first}).transform(2).scale, 1.5);

    // A beat starting inside another governs from its start, its ramp beginning at rest; the
    // track's order does not matter.
    const ZoomBeat outer = beat(0, 10, 0, 0, Easing::linear, {0.2, 0.2}, 3);
    // At 4 s the inner beat has progress 0, which means rest and not the outer beat's scale of 3;
    // the zoom therefore jumps there. Half a second into its 1 s ramp the scale is 1.5, and after
    // it ends at 6 s the outer beat governs again.
    const ZoomBeat inner = beat(4, 6, 1, 1, Easing::linear, {0.8, 0.8}, 2);
    for (const auto& beats : {std::vector{outer, inner}, std::vector{inner, outer}}) {
        const CameraSolver s = solver(beats);
        EXPECT_DOUBLE_EQ(s.transform(3.999).scale, 3);
        EXPECT_EQ(s.transform(4), Transform::identity());
        EXPECT_NEAR(s.transform(4.5).scale, 1.5, 1e-12);
        EXPECT_DOUBLE_EQ(s.transform(6.5).scale, 3);
    }
}

TEST(CameraSolver, TransformHashFollowsEquality) {
    // 0.0 and -0.0 compare equal but differ in their bits, so a hash taken from the raw bits would
    // break the rule that equal values hash alike.
    const Transform a{Point{0.0, 0.5}, 1};
    const Transform b{Point{-0.0, 0.5}, 1};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Transform>{}(a), std::hash<Transform>{}(b));
    EXPECT_NE(a, (Transform{Point{0.0, 0.5}, 1.5}));
}

} // namespace
} // namespace ostraline
