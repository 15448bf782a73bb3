#pragma once
// Counts the tasks a session has running, so that tests can wait until the session is idle (and a
// quit path could). A task holds a Ticket for as long as it runs. GUI thread only.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <qcoro/qcorotask.h>

namespace ostraline {

class TaskTracker : public QObject {
    Q_OBJECT
public:
    // Held by one running task; counts it out when destroyed. Outliving the tracker is harmless.
    class Ticket {
    public:
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

    private:
        friend class TaskTracker;
        explicit Ticket(TaskTracker* tracker);
        void release();
        QPointer<TaskTracker> tracker_;
    };

    using QObject::QObject;

    // Counts a task in.
    Ticket begin();
    int running() const { return running_; }
    bool isIdle() const { return running_ == 0; }

    // Finishes once no task runs (at once when none does).
    QCoro::Task<> untilIdle();
    // Runs the event loop until no task runs or the timeout passes; true when idle. For tests.
    bool waitForIdle(std::chrono::milliseconds timeout);

signals:
    // The last running task ended.
    void idle();

private:
    void end();
    int running_ = 0;
};

} // namespace ostraline
