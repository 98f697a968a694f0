// Starting the tracker's detached background threads, and the pauses they
// take between attempts.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace kx::kube::track::tui {

// Runs `body` on a new detached thread. Panics with "failed to spawn thread"
// when the thread cannot be created. An internal error or other exception
// inside `body` ends that thread alone, quietly: the screen belongs to the
// interface, and a thrown exception must not take the process down with the
// terminal still in raw mode.
void spawn_detached(std::function<void()> body);

// Sleeps for `period`, waking early once `running` is false. Returns the
// final value of `running`.
bool sleep_while_running(const std::atomic<bool>& running, std::chrono::milliseconds period);

}  // namespace kx::kube::track::tui
