#include "session/SerialWorker.hpp"

namespace ostraline {

SerialWorker::SerialWorker() {
    // One thread, kept for the worker's life: a pool of one runs its queue in order.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
}

SerialWorker::~SerialWorker() {
    pool_.waitForDone();
}

} // namespace ostraline
