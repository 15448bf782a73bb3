/*
 * Pins down the arithmetic of MediaTime, a count of units in a rational time base: comparison,
 * rescaling, addition and conversion to and from seconds. The cases are pure values with no shared
 * state, so each test stands alone. Inputs that have no representable result must throw
 * MediaError.
 */
#include "media/MediaError.hpp"
#include "media/MediaTime.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace ostraline;

TEST(MediaTime, ComparesExactlyAcrossTimeBases) {
    // Both sides are 1/30 s: 20/600 and 640/19200.
    EXPECT_EQ(MediaTime(20, {1, 600}), MediaTime(640, {1, 19200}));
    EXPECT_EQ(MediaTime(1001, {1, 30000}), MediaTime(1, {1001, 30000}));
    // One unit of 1/90000 apart: must not compare equal through doubles or rounding.
    EXPECT_LT(MediaTime(90000, {1, 90000}), MediaTime(90001, {1, 90000}));
    EXPECT_LT(MediaTime(1, {1, 1}), MediaTime(90001, {1, 90000}));
    // Large values whose cross products overflow 64 bits.
    EXPECT_GT(MediaTime(std::numeric_limits<std::int64_t>::max() / 2, {1, 1000000}),
              MediaTime(std::numeric_limits<std::int64_t>::max() / 4, {1, 1000000}));
    // Both are -1.5 s, so the sign must survive the comparison.
    EXPECT_EQ(MediaTime(-3, {1, 2}), MediaTime(-9, {1, 6}));
}

TEST(MediaTime, RescalesToNearestWithHalvesAwayFromZero) {
    struct Case {
        MediaTime from;
        TimeBase to;
        std::int64_t expected;
    };
    const Case cases[] = {
        {{1, {1, 30}}, {1, 600}, 20},       // exact
        {{1, {1, 4}}, {1, 2}, 1},           // 0.5 units: away from zero
        {{-1, {1, 4}}, {1, 2}, -1},         // -0.5 units: away from zero
        {{1, {1, 48000}}, {1, 600}, 0},     // below half a unit
        {{1001, {1, 30000}}, {1, 600}, 20}, // 20.02 units
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from.rescaled(c.to).value, c.expected) << c.from.value;
    EXPECT_EQ(MediaTime::fromSeconds(0.5, {1, 600}).value, 300);
    // -1/1200 s is -0.5 units of 1/600, so fromSeconds must also round halves away from zero.
    EXPECT_EQ(MediaTime::fromSeconds(-1.0 / 1200, {1, 600}).value, -1);
    EXPECT_DOUBLE_EQ(MediaTime(640, {1, 19200}).seconds(), 1.0 / 30);
}

TEST(MediaTime, SumsKeepTheLeftTimeBase) {
    // The right side is converted first: 1/30 s becomes 20 units of 1/600, giving 20 + 20 = 40.
    const MediaTime sum = MediaTime(20, {1, 600}) + MediaTime(1, {1, 30});
    EXPECT_EQ(sum.timeBase, (TimeBase{1, 600}));
    EXPECT_EQ(sum.value, 40);
    EXPECT_EQ((MediaTimeRange{{600, {1, 600}}, {300, {1, 600}}}).end(), MediaTime(3, {1, 2}));
}

TEST(MediaTime, RefusesValuesThatCannotBeTimes) {
    EXPECT_THROW(MediaTime::fromSeconds(std::numeric_limits<double>::infinity(), {1, 600}), MediaError);
    EXPECT_THROW(MediaTime::fromSeconds(std::numeric_limits<double>::quiet_NaN(), {1, 600}), MediaError);
    // Finite, but 1e300 * 600 units does not fit in 64 bits.
    EXPECT_THROW(MediaTime::fromSeconds(1e300, {1, 600}), MediaError);
    EXPECT_THROW(MediaTime::fromSeconds(1.0, {0, 600}), MediaError);
    // Going from seconds to milliseconds multiplies the largest 64-bit value by 1000, so the
    // result cannot be stored.
    EXPECT_THROW(MediaTime(std::numeric_limits<std::int64_t>::max(), {1, 1}).rescaled({1, 1000}), MediaError);
}
