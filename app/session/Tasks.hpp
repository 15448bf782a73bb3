#pragma once
// The task layer: how the session's waiting operations are written.
//
// A waiting operation is a member coroutine (QCoro::Task<>) of the session on the GUI thread. It
// takes copies of what it needs when it starts, runs each engine call on a worker thread with
// onWorker() and awaits it, and after every co_await checks that its session still exists before
// touching it (a QPointer taken at the start). The session starts it through its task guard, which
// catches everything the task throws into the session's error line, because an exception in a
// coroutine nobody awaits is lost.
//
// g++ 12 miscompiles a lambda with captures that is created inside a co_await expression: name the
// lambda (or the future) in a statement of its own, then co_await it.

#include "session/CancellationToken.hpp"

#include <QFuture>
#include <QThreadPool>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <exception>
#include <functional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace ostraline {

// The engine's own exception behind one that came through QtConcurrent: an exception thrown in
// QtConcurrent::run reaches the awaiting coroutine as QUnhandledException holding the original.
// Any other exception comes back as it is.
std::exception_ptr unwrapped(std::exception_ptr error);

// Whether an error only says that the operation was cancelled; a task that ends this way reports
// nothing. The one place that knows how the engine signals cancellation.
bool isCancellation(const std::exception_ptr& error);

// Runs `work` on a thread of `pool` (Qt's global pool when none is given) and resumes the calling
// coroutine on its own thread with the result. An exception of `work` is rethrown here as itself.
template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> onWorker(Work work, QThreadPool* pool = nullptr) {
    using Result = std::invoke_result_t<Work&>;
    QFuture<Result> future = QtConcurrent::run(pool ? pool : QThreadPool::globalInstance(), std::move(work));
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await future;
        } else {
            co_return co_await future;
        }
    } catch (const QUnhandledException& e) {
        if (e.exception()) std::rethrow_exception(e.exception());
        throw;
    }
}

// A wait that a cancellation ends early: true when the whole delay passed, false when the token was
// (or is) cancelled. The session's debounce goes through one of these so that tests can put in
// their own.
using CancellableDelay = std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancellationToken)>;

// The real wait: a timer on the calling thread, cut short by the token's signal.
QCoro::Task<bool> waitUnlessCancelled(std::chrono::milliseconds delay, CancellationToken token);

} // namespace ostraline
