// Waiting that a stop request cuts short: a child run to completion with its
// output captured, and a pause. For loops that another thread (a Ctrl-C
// callback) must be able to end at once, with the running child ended and
// reaped rather than left behind.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/error.h"
#include "platform/process.h"

namespace kx::proc {

// A one-way stop request. Made once; request() may be called from any
// thread (not from a signal handler: it takes a lock), any number of times.
class StopRequest {
public:
    // Fails with the operating system's error when its pipe cannot be made.
    static Result<std::unique_ptr<StopRequest>> create();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Sets the flag and wakes whoever waits. Once it has returned, no child
    // is started by run_captured_until any more: a start in progress
    // finishes first, and that child counts as running.
    void request() noexcept;
    bool requested() const noexcept { return requested_.load(); }

    // Waits for `duration` or until a stop is requested, whichever comes
    // first; returns requested(). Any length (sleeps in steps of a day).
    bool wait_for(std::chrono::milliseconds duration) const;

private:
    StopRequest() = default;
    friend Result<std::optional<Output>> run_captured_until(const Command&, Input, const StopRequest&);
    std::atomic<bool> requested_{false};
    mutable std::mutex starting_;  // held from the check of the flag through a child's start
    int read_fd_ = -1;
    int write_fd_ = -1;
};

// run_captured, unless `stop` is requested before the child ends (or already
// was): then the child gets SIGTERM, SIGKILL after a grace of a second, is
// waited for, and the result is nothing. The error is the start error (no
// context added) or a failed wait.
Result<std::optional<Output>> run_captured_until(const Command& cmd, Input in, const StopRequest& stop);

}  // namespace kx::proc
