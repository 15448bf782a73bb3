#pragma once
// One dedicated worker thread whose jobs run one at a time, in the order they were handed in: the
// capturer's start and stop go through one, so that they never overlap and always come from the
// same thread. Use it with onWorker(work, worker.pool()) and await the result; never wait with
// QFuture::waitForFinished(), which runs a job that has not started yet on the waiting thread.
// Destroying it waits for the jobs handed in.

#include <QThreadPool>

namespace ostraline {

class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    QThreadPool* pool() { return &pool_; }

private:
    QThreadPool pool_;
};

} // namespace ostraline
