#include "audio/BlockPipeline.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace ostraline {

void BlockPipeline::run(std::size_t blocks, const std::vector<Step>& steps, std::size_t window) {
    if (blocks == 0 || steps.empty()) return;
    window = std::max<std::size_t>(window, 1);

    struct Progress {
        std::size_t claimed = 0;  // blocks handed to this step's threads
        std::size_t finished = 0; // every block below this one is done
        std::vector<bool> done;
    };
    std::mutex mutex;
    // One per step, so that a finished block wakes only the threads that may now go on: those of
    // the next step, and for the last step those of the first (a slot has come free).
    std::vector<std::condition_variable> changed(steps.size());
    std::exception_ptr failure;
    std::vector<Progress> progress(steps.size());
    for (auto& p : progress)
        p.done.assign(blocks, false);

    // Under the lock: whether step s may start block b.
    auto ready = [&](std::size_t s, std::size_t b) {
        if (s > 0) return progress[s - 1].finished > b;
        return b < progress.back().finished + window;
    };
    auto work = [&](std::size_t s) {
        for (;;) {
            std::size_t b = 0;
            {
                std::unique_lock lock(mutex);
                if (failure || progress[s].claimed == blocks) return;
                b = progress[s].claimed++;
                changed[s].wait(lock, [&] { return failure || ready(s, b); });
                if (failure) return;
            }
            try {
                steps[s].run(b);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
                for (auto& c : changed)
                    c.notify_all();
                return;
            }
            bool advanced = false;
            {
                std::lock_guard lock(mutex);
                Progress& p = progress[s];
                p.done[b] = true;
                while (p.finished < blocks && p.done[p.finished]) {
                    ++p.finished;
                    advanced = true;
                }
            }
            if (advanced) changed[(s + 1) % steps.size()].notify_all();
        }
    };

    {
        std::vector<std::jthread> threads;
        for (std::size_t s = 0; s < steps.size(); ++s)
            for (unsigned t = 0; t < std::max(1u, steps[s].threads); ++t)
                threads.emplace_back(work, s);
    }
    if (failure) std::rethrow_exception(failure);
}

void BlockPipeline::forEach(std::size_t blocks, unsigned threads,
                            const std::function<void(std::size_t)>& work) {
    const auto count = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, threads), blocks));
    if (count <= 1) {
        for (std::size_t b = 0; b < blocks; ++b)
            work(b);
        return;
    }
    run(blocks, {{work, count}}, blocks);
}

unsigned BlockPipeline::machineThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace ostraline
