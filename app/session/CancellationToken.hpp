#pragma once
// Cancellation of one waiting operation: a flag that the engine reads through the std::stop_token
// it is handed, and a signal that wakes the operation's own waits at once. Copies share one state:
// the task keeps one, whoever may cancel it keeps another.
//
// cancel() and the signal belong to the GUI thread; isCancelled() and the stop token may be read
// on any thread (the engine polls its token on worker threads).

#include <QObject>
#include <memory>
#include <stop_token>

namespace ostraline {

// Emits cancelled() once, when the token it belongs to is cancelled. Lives on the GUI thread.
class CancellationNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void cancelled();
};

class CancellationToken {
public:
    // A token that is not cancelled.
    CancellationToken();

    // Cancels once; later calls do nothing. Wakes the waits at once (GUI thread).
    void cancel() const;
    bool isCancelled() const noexcept;
    // For the engine's long operations; triggered by cancel().
    std::stop_token stopToken() const noexcept;
    // What waits connect to; it outlives every copy of the token that is still held.
    CancellationNotifier* notifier() const noexcept;

    // The same shared state.
    friend bool operator==(const CancellationToken& a, const CancellationToken& b) {
        return a.state_ == b.state_;
    }

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace ostraline
