/*
 * Checks that 1/2 and 3/6 of a second compare equal.
 */
#include "media/MediaTime.hpp"

#include <gtest/gtest.h>
TEST(MediaTime, Placeholder) {
    EXPECT_EQ(ostraline::MediaTime(1, {1, 2}), ostraline::MediaTime(3, {1, 6}));
}
