/*
 * Sorts errors by rethrowing them and seeing which catch clause takes them, and builds the delay
 * on the token's signal with a timeout.
 */
#include "session/Tasks.hpp"

#include "model/OperationCancelled.hpp"

#include <qcoro/qcorosignal.h>

namespace ostraline {

std::exception_ptr unwrapped(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& e) {
        // Recursive, so nested wrappers are peeled too; an empty wrapper is returned itself.
        return e.exception() ? unwrapped(e.exception()) : error;
    } catch (...) {
        return error;
    }
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(unwrapped(error));
    } catch (const OperationCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> waitUnlessCancelled(std::chrono::milliseconds delay, CancellationToken token) {
    if (token.isCancelled()) co_return false;
    const auto woken = co_await qCoro(token.notifier(), &CancellationNotifier::cancelled, delay);
    // No value means that the delay ran out before the signal came.
    co_return !woken.has_value() && !token.isCancelled();
}

} // namespace ostraline
