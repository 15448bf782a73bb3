/*
 * Reads one generated movie through VideoFrameReader and checks pictures, times, starting
 * position, cancellation and frame lifetime. The fixture makes the movie once for the suite, and
 * the tests only read it, each through readers of its own, so they do not depend on their order.
 * Frames are pulled with next() until it returns an empty optional.
 */
#include "MediaTestSupport.hpp"
#include "media/MediaError.hpp"
#include "media/VideoFrameReader.hpp"
#include "model/OperationCancelled.hpp"

#include <gtest/gtest.h>

using namespace ostraline;

namespace {

class VideoFrameReaderTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The folder must exist before the movie is written
    // into it, and it stays until TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        movie = dir->path() / "pattern.mov";
        test::makeMovie(movie, {{440}}, 2.0);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Static because the suite-level functions have no fixture object; a pointer lets the folder
    // be created and removed at set times.
    static test::TempDir* dir;
    static std::filesystem::path movie;
};

test::TempDir* VideoFrameReaderTest::dir = nullptr;
std::filesystem::path VideoFrameReaderTest::movie;

} // namespace

// Our frames against the ffmpeg tool's own decode to BGRA of the same file. Both use the same
// decoder; the conversion to BGRA may differ in chroma filtering and rounding only, so the mean
// difference stays below 2 of 255 per channel.
TEST_F(VideoFrameReaderTest, FramesMatchTheReferenceDecoderInOrderWithTheirTimes) {
    const auto reference = test::decodeWithTool(movie, 320, 180);
    // 2 seconds at 30 frames per second; a fatal check, since the loop below indexes this list.
    ASSERT_EQ(reference.size(), 60u);
    VideoFrameReader reader(movie);
    EXPECT_EQ(reader.width(), 320);
    EXPECT_EQ(reader.height(), 180);
    std::size_t n = 0;
    while (auto frame = reader.next()) {
        // Stops before reference[n] would read past the end if the reader gives too many frames.
        ASSERT_LT(n, reference.size());
        EXPECT_EQ(frame->width(), 320);
        EXPECT_EQ(frame->height(), 180);
        EXPECT_GE(frame->stride(), 320 * 4);
        EXPECT_EQ(frame->presentationTime(), MediaTime(static_cast<std::int64_t>(n), {1, 30})) << n;
        EXPECT_EQ(frame->duration(), MediaTime(1, {1, 30}));
        const BgraView expected{reference[n].data(), 320, 180, 320 * 4};
        const auto difference = test::compare(frame->view(), expected);
        EXPECT_LT(difference.colour, 2.0) << "frame " << n;
        EXPECT_EQ(difference.alpha, 0.0) << "opaque source, alpha 255";
        ++n;
    }
    EXPECT_EQ(n, 60u);
}

TEST_F(VideoFrameReaderTest, StartsAtTheFrameShowingAtTheStartTime) {
    struct Case {
        MediaTime start;
        MediaTime firstFrame;
        int frames;
    };
    // The expected first frame is the last one starting at or before the start time: 1.01 s * 30 =
    // 30.3, so frame 30, which leaves 60 - 30 = 30 frames.
    const Case cases[] = {
        {{1, {1, 1}}, {30, {1, 30}}, 30},       // exactly on a frame
        {{1010, {1, 1000}}, {30, {1, 30}}, 30}, // inside frame 30
        {{0, {1, 1}}, {0, {1, 30}}, 60},        // the start
        {{59, {1, 30}}, {59, {1, 30}}, 1},      // the last frame
        {{10, {1, 1}}, {59, {1, 30}}, 1},       // after the end: the last frame still shows
    };
    for (const Case& c : cases) {
        VideoFrameReader::Options options;
        options.start = c.start;
        VideoFrameReader reader(movie, options);
        auto first = reader.next();
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->presentationTime(), c.firstFrame) << c.start.seconds();
        // Starts at 1 because the first frame has already been taken.
        int frames = 1;
        MediaTime last = first->presentationTime();
        while (auto frame = reader.next()) {
            EXPECT_GT(frame->presentationTime(), last);
            last = frame->presentationTime();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.start.seconds();
    }
}

TEST_F(VideoFrameReaderTest, StopsWhenCancelled) {
    VideoFrameReader reader(movie);
    std::stop_source stop;
    // A token without a stop request must not disturb reading; the same source is then stopped
    // between two calls.
    ASSERT_TRUE(reader.next(stop.get_token()).has_value());
    stop.request_stop();
    EXPECT_THROW(reader.next(stop.get_token()), OperationCancelled);
}

TEST_F(VideoFrameReaderTest, FramesOutliveTheirReaderAndCanBeWritten) {
    std::optional<VideoFrame> kept;
    {
        VideoFrameReader reader(movie);
        kept = reader.next();
        // Decodes once more while the first frame is held, then the reader is destroyed at the end
        // of the block.
        reader.next();
    }
    ASSERT_TRUE(kept.has_value());
    // The first byte of the bottom right pixel: row 179, byte 4 * 319 = 1276. Reading it back
    // through view() shows that both reach the same memory.
    kept->row(179)[4 * 319] = 7;
    EXPECT_EQ(kept->view().row(179)[4 * 319], 7);
}
