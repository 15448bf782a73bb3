/*
 * Runs BlockPipeline over small numbered blocks and checks step order, the limit on blocks in
 * flight, how errors come back, and coverage. The step lambdas capture the test's locals by
 * reference, and the expectations read them once run or forEach has returned, so no step may still
 * be working by then. Steps given the number 1 write to plain vectors without a lock, which relies
 * on them handling one block at a time.
 */
#include "audio/BlockPipeline.hpp"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace ostraline;

TEST(BlockPipeline, StepsSeeEveryBlockInTurnWithinTheWindow) {
    constexpr std::size_t blocks = 200;
    constexpr std::size_t window = 3;
    // stage[b]: how many steps block b has been through; a step finding any other count ran too early.
    std::vector<std::atomic<int>> stage(blocks);
    std::atomic<int> misordered{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    std::vector<std::size_t> firstOrder, lastOrder;
    std::mutex mutex;
    std::vector<std::size_t> seenInParallel;

    auto enter = [&](int step, std::size_t b) {
        if (stage[b].load() != step) ++misordered;
    };
    auto leave = [&](std::size_t b) { stage[b].fetch_add(1); };
    const std::vector<BlockPipeline::Step> steps = {
        {[&](std::size_t b) {
             enter(0, b);
             const int now = ++inFlight;
             int most = mostInFlight.load();
             // Raises the maximum without a lock. A failed exchange reloads most: with now at 3
             // and most at 2, if another thread stores 3 first, most becomes 3 and the loop ends.
             while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
             }
             firstOrder.push_back(b);
             leave(b);
         },
         1},
        {[&](std::size_t b) {
             enter(1, b);
             {
                 // Blocks may overlap in this step, so the shared vector needs the lock.
                 std::lock_guard lock(mutex);
                 seenInParallel.push_back(b);
             }
             leave(b);
         },
         4},
        {[&](std::size_t b) {
             enter(2, b);
             lastOrder.push_back(b);
             leave(b);
             // Counted down only in the last step, so a block stays in flight through all three.
             --inFlight;
         },
         1},
    };
    BlockPipeline::run(blocks, steps, window);

    std::vector<std::size_t> ascending(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        ascending[b] = b;
    EXPECT_EQ(firstOrder, ascending);
    EXPECT_EQ(lastOrder, ascending);
    // The middle step may finish blocks in any order; once sorted, a missing or repeated block
    // still breaks the equality.
    std::sort(seenInParallel.begin(), seenInParallel.end());
    EXPECT_EQ(seenInParallel, ascending);
    EXPECT_EQ(misordered.load(), 0);
    EXPECT_LE(mostInFlight.load(), static_cast<int>(window));
    for (const auto& s : stage)
        EXPECT_EQ(s.load(), 3);
}

TEST(BlockPipeline, AFailureEndsTheRunAndIsRethrown) {
    std::atomic<std::size_t> latestAfter{0};
    const std::vector<BlockPipeline::Step> steps = {
        {[](std::size_t b) {
             if (b == 7) throw std::runtime_error("block 7");
         },
         1},
        {[&](std::size_t b) { latestAfter = std::max<std::size_t>(latestAfter, b); }, 3},
    };
    try {
        BlockPipeline::run(1000, steps, 4);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "block 7");
    }
    // Nothing goes on past the failed block.
    EXPECT_LT(latestAfter.load(), 7u);

    // The same through forEach, with the failure on a worker thread.
    EXPECT_THROW(BlockPipeline::forEach(100, 4,
                                        [](std::size_t b) {
                                            if (b == 50) throw std::runtime_error("block 50");
                                        }),
                 std::runtime_error);
}

TEST(BlockPipeline, ForEachCoversEveryBlockOnce) {
    // 97 blocks leave a remainder of 1 with both 3 and 16 threads, so an even split is impossible.
    for (const unsigned threads : {1u, 3u, 16u}) {
        SCOPED_TRACE(threads);
        std::vector<std::atomic<int>> visits(97);
        BlockPipeline::forEach(visits.size(), threads, [&](std::size_t b) { ++visits[b]; });
        for (const auto& v : visits)
            EXPECT_EQ(v.load(), 1);
    }
    BlockPipeline::forEach(0, 4, [](std::size_t) { FAIL() << "no blocks"; });
}
