#pragma once
// Runs a chain of steps over a buffer cut into numbered blocks, each step on threads of its own, so
// that while one step works on a block the next works on an earlier one. A step given one thread
// sees the blocks one at a time in ascending order and may carry state from block to block (a
// filter, an envelope); a step given several sees them on all of those threads in any order, for
// work that treats each sample on its own.
//
// A plain function: the call blocks until the work is done, and separate calls share nothing.

#include <cstddef>
#include <functional>
#include <vector>

namespace ostraline {

struct BlockPipeline {
    struct Step {
        std::function<void(std::size_t block)> run;
        unsigned threads = 1;
    };

    // Runs every step on every block of [0, blocks), block b reaching step k + 1 only after step k
    // is done with it. At most `window` blocks are under way at once (started by the first step and
    // not yet through the last), so per-block scratch can live in `window` slots (block % window).
    // The first exception a step throws ends the run: no step starts another block, and it is
    // rethrown here once every thread has stopped.
    static void run(std::size_t blocks, const std::vector<Step>& steps, std::size_t window);

    // `work` on every block of [0, blocks), on up to `threads` threads, in any order.
    static void forEach(std::size_t blocks, unsigned threads, const std::function<void(std::size_t)>& work);

    // Threads for work that should spread over the whole machine.
    static unsigned machineThreads();
};

} // namespace ostraline
