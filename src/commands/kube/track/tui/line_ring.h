// The newest lines of one pane, oldest first, in storage reserved once.
//
// A pane that has reached its capacity drops its oldest line for each new
// one. A ring keeps that to one string move instead of the block
// allocations a growing and shrinking deque makes at 160,000 lines a second.
// Used by the interface thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kx::kube::track::tui {

class LineRing {
public:
    // Reserves room for `capacity` lines (at least one).
    explicit LineRing(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) { slots_.reserve(capacity_); }

    // Appends a line. Returns true when the oldest line was dropped to make room.
    bool push_back(std::string line) {
        if (slots_.size() < capacity_) {
            slots_.push_back(std::move(line));
            return false;
        }
        slots_[head_] = std::move(line);
        head_ = (head_ + 1) % capacity_;
        return true;
    }

    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    std::size_t capacity() const { return capacity_; }

    // Line i counted from the oldest; i must be below size().
    const std::string& operator[](std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }

private:
    std::size_t capacity_;
    std::size_t head_ = 0;  // slot of the oldest line once the ring is full
    std::vector<std::string> slots_;
};

}  // namespace kx::kube::track::tui
