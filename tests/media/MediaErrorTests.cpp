#include "media/MediaError.hpp"
#include "model/EnumCases.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace ostraline {
namespace {

// The line of the media layer's one kind: what failed, then FFmpeg's words, whose code is kept.
TEST(MediaErrors, EachKindReadsAsOneLine) {
    const MediaError opening = MediaError::fromCode("cannot open /tmp/take.mov", -ENOENT);
    EXPECT_STREQ(opening.what(), "failed: cannot open /tmp/take.mov: No such file or directory");
    EXPECT_EQ(opening.detail(), "cannot open /tmp/take.mov: No such file or directory");
    EXPECT_EQ(opening.code(), -ENOENT);

    const MediaError own("the movie has no video track");
    EXPECT_STREQ(own.what(), "failed: the movie has no video track");
    EXPECT_EQ(own.code(), 0);
    EXPECT_EQ(allCases<MediaError::Kind>().size(), 1u) << "a kind without its line";
}

} // namespace
} // namespace ostraline
