// What the background threads of the tracker tell the interface.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "commands/kube/track/discovery.h"

namespace kx::kube::track::tui {

// One per followed pod, true at creation. The pod's pane and its log-stream
// thread each hold a reference; the interface clears it when the user closes
// the pane, and the stream stops at its next line or restart check.
using AliveFlag = std::shared_ptr<std::atomic<bool>>;

inline AliveFlag make_alive_flag() { return std::make_shared<std::atomic<bool>>(true); }

// The lines of one pod's stream that wait for the interface, oldest first.
// The stream puts, the interface takes. At most `capacity` lines wait: a pod
// that prints faster than the interface draws loses its older lines here,
// which its pane could not have kept anyway, instead of growing a queue
// without end. Any thread.
class PendingLines {
public:
    explicit PendingLines(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    // Adds a line. Returns true when the interface has to be told, that is
    // when no notice for this box is on its way yet.
    bool put(std::string line) {
        std::lock_guard lock(mutex_);
        if (lines_.size() == capacity_) lines_.pop_front();
        lines_.push_back(std::move(line));
        return !std::exchange(noticed_, true);
    }

    // Moves every waiting line into `out` (its contents are replaced); the
    // next put() asks for a notice again.
    void take(std::deque<std::string>& out) {
        out.clear();
        std::lock_guard lock(mutex_);
        std::swap(out, lines_);
        noticed_ = false;
    }

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
    std::size_t capacity_;
    bool noticed_ = false;
};

// Notice that lines of a pod wait in its box. At most one is on its way per
// box, so the channel stays short however fast a pod prints.
struct LogLines {
    std::string key;  // pod key
    std::shared_ptr<PendingLines> lines;
};

// A pod whose log stream has just been started.
struct PodAdded {
    PodInfo pod;
    AliveFlag alive;
};

using TrackEvent = std::variant<LogLines, PodAdded>;

}  // namespace kx::kube::track::tui
