/*
 * Checks the arithmetic of the zoom rail without a widget: beats become blocks, pointer positions
 * become times and hits, and drags become new beat times. Unless a case names another, the rail
 * has 600 points for 60 s, so 10 points are one second and the expected numbers can be worked out
 * by hand. Rails with no width or no duration are tested beside it, because a plain division would
 * fail there. A drag in progress is passed in as a Dragging value that holds the beat's id and its
 * moved copy.
 */
#include "editor/ZoomRailGeometry.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace ostraline {
namespace {

using Handle = ZoomRailGeometry::Handle;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Centre, ramps and easing are fixed because the blocks depend on times and scale alone; the drag
// test checks that they are carried over.
ZoomBeat beat(double start, double end, double scale = 1.9, bool generated = false) {
    return ZoomBeat(Uuid(), start, end, {0.3, 0.7}, scale, 0.4, 0.5, Easing::easeInOut, generated);
}

// The rail of the worked cases: 600 points wide, 62 high, standing for 60 s.
const ZoomRailGeometry rail{.width = 600, .height = 62, .duration = 60};

TEST(ZoomRailGeometry, BlocksStandOnTheBottomAndGrowWithDepth) {
    struct Case {
        double start, end, scale;
        ZoomRailGeometry geometry;
        QRectF block;
    };
    // Depth maps scale 1 to 0 and 2.6 to 1, held between 0.12 and 1: 1.9 gives 0.9 / 1.6 = 0.5625,
    // a height of 62 x 0.5625 = 34.875 and a top at 27.125. A flat or NaN scale still gets 0.12 x
    // 62 = 7.44 points. Ten seconds in is 100 points, and half a second would be 5 points wide but
    // is widened to 14. Without a positive duration or width the block sits at 0 with that
    // smallest width.
    const Case cases[] = {
        {10, 12, 1.9, rail, QRectF(100, 27.125, 20, 34.875)}, // f = 0.5625
        {10, 20, 1.9, rail, QRectF(100, 27.125, 100, 34.875)},
        {10, 10.5, 1.9, rail, QRectF(100, 27.125, 14, 34.875)},  // narrower than 14 points
        {10, 12, 1.192, rail, QRectF(100, 62 - 7.44, 20, 7.44)}, // at or below 0.12: 0.12
        {10, 12, 1.0, rail, QRectF(100, 62 - 7.44, 20, 7.44)},
        {10, 12, 0.5, rail, QRectF(100, 62 - 7.44, 20, 7.44)},
        {10, 12, nan, rail, QRectF(100, 62 - 7.44, 20, 7.44)},
        {10, 12, 2.6, rail, QRectF(100, 0, 20, 62)},
        {10, 12, 4.0, rail, QRectF(100, 0, 20, 62)},
        {-5, 70, 2.6, rail, QRectF(0, 0, 600, 62)}, // clamped to the rail
        {10, 12, 2.6, {.width = 600, .height = 62, .duration = 0}, QRectF(0, 0, 14, 62)},
        {10, 12, 2.6, {.width = 600, .height = 62, .duration = -1}, QRectF(0, 0, 14, 62)},
        {10, 12, 2.6, {.width = 0, .height = 62, .duration = 60}, QRectF(0, 0, 14, 62)},
    };
    for (const Case& c : cases) {
        const QRectF block = c.geometry.block(beat(c.start, c.end, c.scale));
        SCOPED_TRACE(testing::Message() << c.start << "–" << c.end << " at " << c.scale);
        EXPECT_DOUBLE_EQ(block.left(), c.block.left());
        EXPECT_DOUBLE_EQ(block.top(), c.block.top());
        EXPECT_DOUBLE_EQ(block.width(), c.block.width());
        EXPECT_DOUBLE_EQ(block.height(), c.block.height());
    }
    EXPECT_DOUBLE_EQ(ZoomRailGeometry::depth(1.9), 0.5625);
    // Each edge zone takes 9 points, which leaves 109 to 111 of this block for the body.
    EXPECT_EQ(ZoomRailGeometry::leadingZone(QRectF(100, 27, 20, 35)), QRectF(100, 27, 9, 35));
    EXPECT_EQ(ZoomRailGeometry::trailingZone(QRectF(100, 27, 20, 35)), QRectF(111, 27, 9, 35));
}

TEST(ZoomRailGeometry, LabelsAndTooltips) {
    EXPECT_EQ(ZoomRailGeometry::depthLabel(1.9), QStringLiteral("1.9\u00D7"));
    EXPECT_EQ(ZoomRailGeometry::depthLabel(2.25), QStringLiteral("2.2\u00D7")); // as "%.1f" rounds a tie
    // 301 digits, the point, one decimal and the times sign make 304 characters.
    EXPECT_EQ(ZoomRailGeometry::depthLabel(1e300).size(), 304);                 // no text is cut short
    EXPECT_EQ(ZoomRailGeometry::tooltip(beat(1.2, 3.4, 1.9)),
              QStringLiteral("1.20s \u2013 3.40s at 1.9\u00D7"));
    // Only blocks wider than 44 points show the label.
    EXPECT_FALSE(rail.block(beat(10, 12)).width() > ZoomRailGeometry::labelWidth);
    // Ten seconds are 100 points and pass the limit; the two seconds above are only 20.
    EXPECT_TRUE(rail.block(beat(10, 20)).width() > ZoomRailGeometry::labelWidth);
}

TEST(ZoomRailGeometry, MarksStretchPlayheadAndScrubTimes) {
    const ZoomRailGeometry empty{.width = 600, .height = 62, .duration = 0};
    // The line is 2 points wide and centred on its time: 30 s is at 300, so it begins at 299.
    // Times outside the rail are held at its ends, 0 or 600, and without a duration the position
    // is 0.
    EXPECT_EQ(rail.line(30), QRectF(299, 0, 2, 62));
    EXPECT_EQ(rail.line(-3), QRectF(-1, 0, 2, 62));
    EXPECT_EQ(rail.line(90), QRectF(599, 0, 2, 62));
    EXPECT_EQ(empty.line(30), QRectF(-1, 0, 2, 62));

    EXPECT_EQ(rail.cutStretch(20, 10), QRectF(100, 0, 100, 62)); // either order
    EXPECT_EQ(rail.cutStretch(10, 20), QRectF(100, 0, 100, 62));
    // A cut of no length still gets 1 point, so that it can be seen.
    EXPECT_EQ(rail.cutStretch(15, 15), QRectF(150, 0, 1, 62));
    EXPECT_EQ(empty.cutStretch(10, 20), QRectF(0, 0, 1, 62));

    struct Case {
        ZoomRailGeometry geometry;
        double px, time;
    };
    // 450 of 600 points is three quarters of 60 s, so 45. Positions past either end are held at 0
    // and 60, and a rail without a positive width or duration answers 0.
    const Case scrubs[] = {
        {rail, 450, 45},
        {rail, 0, 0},
        {rail, -20, 0},
        {rail, 700, 60},
        {{.width = 0, .height = 62, .duration = 60}, 450, 0},
        {{.width = -5, .height = 62, .duration = 60}, 450, 0},
        {empty, 450, 0},
    };
    for (const Case& c : scrubs)
        EXPECT_DOUBLE_EQ(c.geometry.timeAt(c.px), c.time) << c.px << " of " << c.geometry.width;
}

TEST(ZoomRailGeometry, WaveformBarsAreCentredAndNeverThinnerThanOnePoint) {
    // Four levels share 600 points in steps of 150, and each bar is 0.5 narrower than its step to
    // leave a gap. Level 0.5 gives 0.5 x 0.9 x 62 = 27.9 points; a negative level is drawn like
    // silence.
    const std::vector<QRectF> bars = rail.waveformBars({1.0f, 0.0f, 0.5f, -1.0f});
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0], QRectF(0, (62 - 55.8) / 2, 149.5, 55.8)); // a level of 1: 90 % of the height
    EXPECT_EQ(bars[1], QRectF(150, 30.5, 149.5, 1));             // a level of 0: 1 point
    EXPECT_DOUBLE_EQ(bars[2].height(), 27.9);
    EXPECT_DOUBLE_EQ(bars[3].height(), 1);
    EXPECT_TRUE(rail.waveformBars({}).empty());
    // 2400 bars are only 0.25 apart, so at the least width of 0.5 neighbours overlap.
    const std::vector<QRectF> dense = rail.waveformBars(std::vector<float>(2400, 0.5f));
    EXPECT_DOUBLE_EQ(dense[1].left(), 0.25);
    EXPECT_DOUBLE_EQ(dense[1].width(), 0.5); // step − 0.5 would be negative
    // A NaN level falls back to 1 point too, so it does not reach the rectangle's height.
    EXPECT_DOUBLE_EQ(rail.waveformBars({std::numeric_limits<float>::quiet_NaN()})[0].height(), 1);
}

TEST(ZoomRailGeometry, DragsOfTheWorkedBeat) {
    const ZoomBeat base = beat(10, 12);
    struct Case {
        Handle handle;
        double dx;
        double start, end;
    };
    // 30 points are 3 s, so the body goes to 13 and 15. A body drag keeps the length of 2 s and
    // stops at 58 or 0, while an edge drag moves one end and leaves at least 0.3 s: 11.7 for the
    // start, 10.3 for the end.
    const Case cases[] = {
        {Handle::body, 30, 13, 15},         {Handle::body, 10000, 58, 60},
        {Handle::body, -10000, 0, 2},       {Handle::body, 0, 10, 12},
        {Handle::leading, 10000, 11.7, 12}, {Handle::leading, -10000, 0, 12},
        {Handle::leading, 5, 10.5, 12},     {Handle::trailing, -10000, 10, 10.3},
        {Handle::trailing, 10000, 10, 60},  {Handle::trailing, -5, 10, 11.5},
    };
    for (const Case& c : cases) {
        const ZoomBeat moved = rail.dragged(base, c.handle, c.dx);
        SCOPED_TRACE(testing::Message() << "handle " << static_cast<int>(c.handle) << " by " << c.dx);
        EXPECT_DOUBLE_EQ(moved.start, c.start);
        EXPECT_DOUBLE_EQ(moved.end, c.end);
        // Everything but the times is carried over.
        EXPECT_EQ(moved.id, base.id);
        EXPECT_EQ(moved.center, base.center);
        EXPECT_EQ(moved.scale, base.scale);
        EXPECT_EQ(moved.rampIn, base.rampIn);
        EXPECT_EQ(moved.rampOut, base.rampOut);
        EXPECT_EQ(moved.easing, base.easing);
        EXPECT_EQ(moved.isGenerated, base.isGenerated);
    }
    // A beat that ends after the duration is pulled back to end there.
    const ZoomBeat past = rail.dragged(beat(50, 65), Handle::body, 0);
    EXPECT_DOUBLE_EQ(past.start, 45);
    EXPECT_DOUBLE_EQ(past.end, 60);
    // Without a width nothing moves.
    const ZoomRailGeometry narrow{.width = 0, .height = 62, .duration = 60};
    // Points cannot be turned into seconds without a width, so the offset counts for nothing.
    EXPECT_DOUBLE_EQ(narrow.dragged(base, Handle::body, 30).start, 10);
}

TEST(ZoomRailGeometry, ADragStartsFromTheStoredBeatAndTheCopyIsShown) {
    const ZoomBeat stored = beat(10, 12);
    const ZoomBeat other = beat(1, 3);
    const CameraTrack track({stored, other}, CameraTrack::Style::dynamic);
    // Stands where a drag by 30 points would have put the beat. It shares the stored beat's id, by
    // which the two are matched.
    ZoomBeat copy = stored;
    copy.start = 13;
    copy.end = 15;
    const ZoomRailGeometry::Dragging dragging{stored.id, copy};

    // By start; the dragged one as its copy.
    const std::vector<ZoomBeat> shown = ZoomRailGeometry::displayedBeats(track, dragging);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], other);
    EXPECT_EQ(shown[1], copy);
    EXPECT_EQ(ZoomRailGeometry::displayedBeats(track, std::nullopt)[1], stored);

    EXPECT_EQ(ZoomRailGeometry::dragBase(copy, dragging, track), stored);
    EXPECT_EQ(ZoomRailGeometry::dragBase(other, dragging, track), other); // another beat: itself
    EXPECT_EQ(ZoomRailGeometry::dragBase(copy, std::nullopt, track), copy);
    const CameraTrack without({other}, CameraTrack::Style::dynamic);
    EXPECT_EQ(ZoomRailGeometry::dragBase(copy, dragging, without), copy); // deleted meanwhile
    // Every change starts again from the stored beat: no drift.
    EXPECT_DOUBLE_EQ(rail.dragged(ZoomRailGeometry::dragBase(copy, dragging, track), Handle::body, 30).start,
                     13);
}

TEST(ZoomRailGeometry, HitsFindTheTopmostBlockAndItsEdges) {
    // At depth 2.6 the blocks fill the height and cover 100 to 200, 150 to 170 and 400 to 414, the
    // last widened from 10 points. Its zones are 400 to 409 and 405 to 414, so 403 lies only in
    // the leading one and 406 in both.
    const std::vector<ZoomBeat> beats = {beat(10, 20, 2.6), beat(15, 17, 2.6), beat(40, 41, 2.6)};
    struct Case {
        QPointF point;
        std::optional<ZoomRailGeometry::Hit> hit;
    };
    const Case cases[] = {
        {{120, 30}, ZoomRailGeometry::Hit{0, Handle::body}},
        {{101, 30}, ZoomRailGeometry::Hit{0, Handle::leading}},
        {{199, 30}, ZoomRailGeometry::Hit{0, Handle::trailing}},
        {{160, 30}, ZoomRailGeometry::Hit{1, Handle::body}}, // the later block lies on top
        {{151, 30}, ZoomRailGeometry::Hit{1, Handle::leading}},
        {{403, 30}, ZoomRailGeometry::Hit{2, Handle::leading}},  // 14 points wide: zones overlap
        {{406, 30}, ZoomRailGeometry::Hit{2, Handle::trailing}}, // the trailing one on top
        {{300, 30}, std::nullopt},
        {{120, -1}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rail.hit(c.point, beats), c.hit) << c.point.x() << ", " << c.point.y();
    // A shallow block leaves the rail above it to the background.
    EXPECT_EQ(rail.hit({120, 30}, {beat(10, 20, 1.0)}), std::nullopt);
    // At scale 1.0 the block is 7.44 points high, from 54.56 to 62, so 58 is inside it and 30 is
    // above.
    EXPECT_EQ(rail.hit({120, 58}, {beat(10, 20, 1.0)}), (ZoomRailGeometry::Hit{0, Handle::body}));
}

} // namespace
} // namespace ostraline
