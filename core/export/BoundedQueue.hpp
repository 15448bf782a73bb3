#pragma once
// Internal to the export library: a short queue between two pipeline threads. A full queue makes
// the producer wait and an empty one the consumer, so no stage runs far ahead of the next and memory
// stays bounded. close() ends the stream: waiting calls return, pop() drains what is left first.
// A stop request ends every wait at once.
#ifndef OSTRALINE_INSIDE_EXPORT
#error "export/BoundedQueue.hpp is internal to ostraline::export"
#endif

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace ostraline::exporting {

template <class T> class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity)
        : capacity_(capacity) {}

    // False when the queue was closed or `stop` requested before there was room.
    bool push(T value, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [&] { return closed_ || items_.size() < capacity_; })) return false;
        if (closed_) return false;
        items_.push_back(std::move(value));
        changed_.notify_all();
        return true;
    }

    // The oldest item; none when the queue is closed and empty or `stop` was requested.
    std::optional<T> pop(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [&] { return closed_ || !items_.empty(); })) return std::nullopt;
        if (items_.empty()) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        changed_.notify_all();
        return value;
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<T> items_;
    std::size_t capacity_;
    bool closed_ = false;
};

} // namespace ostraline::exporting
