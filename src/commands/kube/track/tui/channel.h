// An unbounded channel with any number of senders and one receiver.
//
// Sends never block and never fail while the receiver exists; once the
// receiver is gone every send returns false, which is how a log stream learns
// that nobody reads its lines any more. The receiver takes everything queued
// in one swap, so a busy sender holds the lock for one push and the reader
// for one exchange per turn, never per item.
//
// Sender copies and the Receiver may live on any threads; each object itself
// is used by one thread at a time.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace kx::kube::track::tui {

namespace channel_detail {

template <class T>
struct Core {
    std::mutex mutex;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<channel_detail::Core<T>> core) : core_(std::move(core)) { attach(); }
    Sender(const Sender& other) : core_(other.core_) { attach(); }
    Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() { detach(); }

    // Queues the value. Returns false, dropping it, when the receiver is gone
    // or this sender was moved from.
    bool send(T value) const {
        if (!core_) return false;
        std::lock_guard lock(core_->mutex);
        if (!core_->receiver_alive) return false;
        core_->queue.push_back(std::move(value));
        return true;
    }

private:
    void attach() {
        if (!core_) return;
        std::lock_guard lock(core_->mutex);
        ++core_->senders;
    }
    void detach() {
        if (!core_) return;
        std::lock_guard lock(core_->mutex);
        --core_->senders;
    }

    std::shared_ptr<channel_detail::Core<T>> core_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<channel_detail::Core<T>> core) : core_(std::move(core)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        close();
        core_ = std::move(other.core_);
        return *this;
    }
    ~Receiver() { close(); }

    // Moves everything queued so far into `out` (which should be empty; its
    // contents are replaced) without waiting. Returns false when nothing was
    // queued and no sender remains, so nothing will ever arrive again.
    bool drain(std::deque<T>& out) {
        out.clear();
        if (!core_) return false;
        std::lock_guard lock(core_->mutex);
        std::swap(out, core_->queue);
        return !out.empty() || core_->senders > 0;
    }

private:
    // Queued values are released here, so a stream that keeps sending after
    // the interface ended does not grow memory: its sends now fail.
    void close() {
        if (!core_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(core_->mutex);
            core_->receiver_alive = false;
            std::swap(dropped, core_->queue);
        }
        core_.reset();
    }

    std::shared_ptr<channel_detail::Core<T>> core_;
};

// A connected pair: the sender to copy for every producer, the receiver for
// the one consumer.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<channel_detail::Core<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace kx::kube::track::tui
