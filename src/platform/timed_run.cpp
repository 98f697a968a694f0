#include "platform/timed_run.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/pipe_read.h"
#include "platform/signals.h"

namespace kx::proc {

namespace {

using Clock = std::chrono::steady_clock;
// How often the child's exit is checked while its pipes are quiet.
constexpr std::chrono::milliseconds EXIT_CHECK{100};

// Reads both pipes until both are at their end or `until` has passed.
// Returns whether both ended.
Result<bool> read_until(pollfd (&fds)[2], std::string* (&bufs)[2], Clock::time_point until, Child& child,
                        bool check_exit) {
    for (;;) {
        if (fds[0].fd < 0 && fds[1].fd < 0) return true;
        const auto now = Clock::now();
        if (now >= until) return false;
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        if (check_exit) wait = std::min(wait, EXIT_CHECK);
        const int r = ::poll(fds, 2, static_cast<int>(wait.count()) + 1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return fail(Error::from_errno(errno));
        }
        pipe_read::read_ready(fds, bufs, 2);  // the Child closes the descriptors itself
        if (check_exit && r == 0) {
            // Quiet pipes: a child that has ended but left a helper holding
            // them is not waited for past its own allowance.
            auto ended = child.try_wait();
            if (!ended) return fail(std::move(ended.error()));
            if (*ended) return false;
        }
    }
}

}  // namespace

void kill_group(const Child& child) {
    if (child.pid() > 0) ::kill(-child.pid(), SIGKILL);
}

Result<TimedOutput> run_captured_until(Command cmd, const TimedRunLimits& limits) {
    cmd.own_group = true;
    const auto deadline = Clock::now() + limits.deadline;
    auto child = spawn(cmd, Input::Null, Sink::Pipe, Sink::Pipe);
    if (!child) return fail(std::move(child.error()));
    // The terminal's Ctrl-C reaches only its foreground group, no longer the
    // child's: it is passed on to the group, and raised again here once the
    // child is reaped, so the caller sees it as before. Where another handler
    // already owns Ctrl-C (it then ends its own work), none is installed.
    std::atomic<bool> interrupted{false};
    const pid_t group = child->pid();
    auto forward = sig::CtrlCHandler::install([&interrupted, group] {
        interrupted = true;
        ::kill(-group, SIGINT);
    });

    TimedOutput result;
    pollfd fds[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
    std::string* bufs[2] = {&result.out, &result.err};

    auto drained = read_until(fds, bufs, deadline, *child, true);
    if (!drained) return fail(std::move(drained.error()));
    std::optional<ExitStatus> status;
    for (;;) {  // the pipes are at their end or the deadline has come: has the child ended?
        auto polled = child->try_wait();
        if (!polled) return fail(std::move(polled.error()));
        status = *polled;
        if (status || !*drained || Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (status && !*drained) {
        // Ended, but a helper it started still holds the pipes: it gets its
        // allowance to finish writing.
        auto rest = read_until(fds, bufs, Clock::now() + limits.output_after_exit, *child, false);
        if (!rest) return fail(std::move(rest.error()));
        drained = *rest;
    }
    if (!status || !*drained) {
        // The group first (its members hold the pipes), then what they wrote
        // before the kill.
        kill_group(*child);
        child->kill();
        (void)read_until(fds, bufs, Clock::now() + limits.output_after_kill, *child, false);
    }
    child->close_pipes();
    auto reaped = child->wait();
    if (forward) forward->reset();
    if (interrupted) ::raise(SIGINT);
    if (!reaped) return fail(std::move(reaped.error()));
    result.status = status;
    return result;
}

}  // namespace kx::proc
