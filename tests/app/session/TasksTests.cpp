// The task layer: engine calls on worker threads awaited on the GUI thread, their errors as
// themselves, cancellable waits, the serial worker and the idle tracker.

#include "audio/AudioRenderer.hpp"
#include "media/MediaError.hpp"
#include "model/OperationCancelled.hpp"
#include "session/SerialWorker.hpp"
#include "session/TaskTracker.hpp"
#include "session/Tasks.hpp"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <qcoro/qcorotimer.h>
#include <set>
#include <thread>

namespace ostraline::test {
namespace {

using namespace std::chrono_literals;

// Tests the hand-over between worker threads and the waiting thread, and the helpers that order
// and count background work. Small coroutines like this one co_await a call while QCoro::waitFor
// keeps an event loop running in the test body until they finish. What a coroutine saw comes back
// through its result or, as here, through pointers into the test, which stay valid because the
// test blocks in waitFor until the coroutine ends.
QCoro::Task<int> answerOnWorker(QThread** ranOn, QThread** resumedOn) {
    auto work = [ranOn] {
        *ranOn = QThread::currentThread();
        return 42;
    };
    const int answer = co_await onWorker(work);
    *resumedOn = QThread::currentThread();
    co_return answer;
}

TEST(Tasks, WorkRunsOnAWorkerAndTheTaskResumesOnItsOwnThread) {
    QThread* ranOn = nullptr;
    QThread* resumedOn = nullptr;
    EXPECT_EQ(QCoro::waitFor(answerOnWorker(&ranOn, &resumedOn)), 42);
    EXPECT_NE(ranOn, QThread::currentThread());
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

QCoro::Task<std::string> failOnWorker(std::exception_ptr error) {
    // The lambda needs its explicit int: std::rethrow_exception returns void, so the deduced type
    // would be void and the call would no longer stand for work with a result.
    auto work = [error]() -> int { std::rethrow_exception(error); };
    try {
        co_await onWorker(work);
    } catch (const AudioRenderer::RenderError& e) {
        co_return "RenderError: " + std::string(e.what());
    } catch (const MediaError& e) {
        co_return "MediaError: " + std::string(e.what());
    } catch (const std::exception& e) {
        co_return "other: " + std::string(e.what());
    }
    // Reached only when the await throws nothing, so a swallowed error gives a string that matches
    // neither expectation.
    co_return "nothing";
}

TEST(Tasks, AnEngineErrorOnAWorkerArrivesAsItself) {
    EXPECT_EQ(QCoro::waitFor(failOnWorker(
                  std::make_exception_ptr(AudioRenderer::RenderError(RenderErrorKind::readFailed, "x")))),
              "RenderError: readFailed: x");
    EXPECT_EQ(QCoro::waitFor(failOnWorker(std::make_exception_ptr(MediaError("cannot open /a.mov")))),
              "MediaError: failed: cannot open /a.mov");
}

TEST(Tasks, OnlyTheEnginesCancellationCountsAsOne) {
    EXPECT_TRUE(isCancellation(std::make_exception_ptr(OperationCancelled())));
    // QtConcurrent carries foreign exceptions inside a QUnhandledException, so a cancellation has
    // to be recognised through that wrapper as well.
    EXPECT_TRUE(isCancellation(
        std::make_exception_ptr(QUnhandledException(std::make_exception_ptr(OperationCancelled())))));
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(MediaError("cannot open"))));
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(std::runtime_error("cancelled"))));
    // This wrapper holds a null exception pointer, which must count as no cancellation.
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(QUnhandledException())));
}

TEST(Tasks, ACancellableWaitEndsAtOnceWhenCancelled) {
    // Uncancelled: the whole delay.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(QCoro::waitFor(waitUnlessCancelled(100ms, CancellationToken())));
    EXPECT_GE(clock.elapsed(), 90); // a coarse timer may fire up to 5 % early

    // Cancelled while waiting: at once, and the engine's stop token says so too.
    CancellationToken token;
    // The lambda cancels a copy of the token, so this also shows that copies share one state. The
    // timer can fire because waitFor runs the event loop.
    QTimer::singleShot(50ms, [token] { token.cancel(); });
    clock.restart();
    EXPECT_FALSE(QCoro::waitFor(waitUnlessCancelled(10s, token)));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(token.stopToken().stop_requested());

    // Cancelled before: no wait at all.
    clock.restart();
    EXPECT_FALSE(QCoro::waitFor(waitUnlessCancelled(10s, token)));
    EXPECT_LT(clock.elapsed(), 50);
}

TEST(Tasks, TheSerialWorkerRunsItsJobsInOrderOnOneThread) {
    SerialWorker worker;
    std::mutex lock;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 20; ++i) {
        (void)QtConcurrent::run(worker.pool(), [&, i] {
            if (i == 0) std::this_thread::sleep_for(50ms); // a slow first job does not let others pass
            // The lock keeps `order` and `threads` intact even if the jobs did run on several
            // threads, so that a broken worker fails the checks below and doesn't corrupt them.
            std::lock_guard guard(lock);
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    }
    // Not QFuture::waitForFinished(): that runs a job still queued on the waiting thread.
    worker.pool()->waitForDone();
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// The ticket is taken by value and so lives in the coroutine's frame: the task counts as running
// until the sleep is over and the frame is destroyed.
QCoro::Task<> holdTicket(TaskTracker::Ticket ticket, std::chrono::milliseconds time) {
    co_await QCoro::sleepFor(time);
    (void)ticket;
}

TEST(Tasks, TheTrackerIsIdleWhenTheLastTaskEnds) {
    TaskTracker tracker;
    EXPECT_TRUE(tracker.isIdle());
    EXPECT_TRUE(tracker.waitForIdle(0ms));
    // QCoro tasks start at once and run on when the returned object is dropped, so both tickets
    // are held before the count is read.
    holdTicket(tracker.begin(), 50ms);
    holdTicket(tracker.begin(), 150ms);
    EXPECT_EQ(tracker.running(), 2);
    EXPECT_FALSE(tracker.waitForIdle(10ms));
    EXPECT_TRUE(tracker.waitForIdle(5s));
    EXPECT_EQ(tracker.running(), 0);

    // A ticket that outlives its tracker is harmless.
    auto orphan = std::make_unique<TaskTracker::Ticket>(std::make_unique<TaskTracker>()->begin());
    // The tracker was a temporary that died at the end of the statement above, so the ticket is
    // released here with no tracker left.
    orphan.reset();
}

} // namespace
} // namespace ostraline::test
