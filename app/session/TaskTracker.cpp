/*
 * Each ticket stands for one count: begin() adds it, release() gives it back through end(), and
 * the drop to zero emits the signal that both waits listen for.
 */
#include "session/TaskTracker.hpp"

#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace ostraline {

TaskTracker::Ticket::Ticket(TaskTracker* tracker)
    : tracker_(tracker) {}

TaskTracker::Ticket::Ticket(Ticket&& other) noexcept
    : tracker_(std::move(other.tracker_)) {
    // Clears the source, so that its destructor does not count the same task out twice.
    other.tracker_ = nullptr;
}

TaskTracker::Ticket& TaskTracker::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // Counts out the task held so far before taking over the other's.
        release();
        tracker_ = std::move(other.tracker_);
        other.tracker_ = nullptr;
    }
    return *this;
}

TaskTracker::Ticket::~Ticket() {
    release();
}

void TaskTracker::Ticket::release() {
    if (tracker_) tracker_->end();
    tracker_ = nullptr;
}

TaskTracker::Ticket TaskTracker::begin() {
    ++running_;
    return Ticket(this);
}

void TaskTracker::end() {
    if (--running_ == 0) emit idle();
}

QCoro::Task<> TaskTracker::untilIdle() {
    if (isIdle()) co_return;
    co_await qCoro(this, &TaskTracker::idle);
}

bool TaskTracker::waitForIdle(std::chrono::milliseconds timeout) {
    if (isIdle()) return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TaskTracker::idle, &loop, &QEventLoop::quit);
    timer.start(timeout);
    loop.exec();
    // Asked again because the loop also quits on the timeout.
    return isIdle();
}

} // namespace ostraline
