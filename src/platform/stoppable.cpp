#include "platform/stoppable.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>


namespace kx::proc {

namespace {

constexpr std::chrono::milliseconds GRACE{1000};
constexpr std::chrono::milliseconds GRACE_STEP{10};

// Ends a child that may ignore SIGTERM: a second to go, then SIGKILL.
Result<ExitStatus> end_child(Child& child) {
    child.close_pipes();
    ::kill(child.pid(), SIGTERM);
    for (auto waited = std::chrono::milliseconds{0}; waited < GRACE; waited += GRACE_STEP) {
        auto status = child.try_wait();
        if (!status) return fail(status.error());
        if (*status) return **status;
        std::this_thread::sleep_for(GRACE_STEP);
    }
    child.kill();
    return child.wait();
}

}  // namespace

Result<std::unique_ptr<StopRequest>> StopRequest::create() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail(Error::from_errno(errno));
    std::unique_ptr<StopRequest> stop(new StopRequest());
    stop->read_fd_ = fds[0];
    stop->write_fd_ = fds[1];
    return stop;
}

StopRequest::~StopRequest() {
    ::close(read_fd_);
    ::close(write_fd_);
}

void StopRequest::request() noexcept {
    const int saved = errno;
    {
        std::lock_guard lock(starting_);
        requested_.store(true);
    }
    const char byte = 1;
    // A full pipe already wakes every waiter; the byte is never read.
    [[maybe_unused]] const ssize_t n = ::write(write_fd_, &byte, 1);
    errno = saved;
}

bool StopRequest::wait_for(std::chrono::milliseconds duration) const {
    constexpr std::chrono::milliseconds DAY{86'400'000};
    while (!requested() && duration.count() > 0) {
        const auto step = std::min(duration, DAY);
        pollfd p{read_fd_, POLLIN, 0};
        // Measured on the clock: a poll cut short by a signal resumes with
        // what is left of the step.
        const auto until = std::chrono::steady_clock::now() + step;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || requested()) break;
            if (::poll(&p, 1, static_cast<int>(left.count() + 1)) > 0) break;
        }
        duration -= step;
    }
    return requested();
}

Result<std::optional<Output>> run_captured_until(const Command& cmd, Input in, const StopRequest& stop) {
    std::unique_lock starting(stop.starting_);
    if (stop.requested()) return std::optional<Output>{};
    auto child = spawn(cmd, in, Sink::Pipe, Sink::Pipe);
    starting.unlock();
    if (!child) return fail(child.error());
    Output result;
    auto read = read_outputs(*child, result, stop.read_fd_);
    if (!read) return fail(read.error());
    if (!*read || stop.requested()) {
        auto ended = end_child(*child);
        if (!ended) return fail(ended.error());
        return std::optional<Output>{};
    }
    // Both outputs are closed, but the child may go on a while: wait on it
    // in growing steps (it usually ends at once) so a stop still ends it.
    for (std::chrono::milliseconds step{1};; step = std::min(step * 2, std::chrono::milliseconds{50})) {
        auto status = child->try_wait();
        if (!status) return fail(status.error());
        if (*status) {
            result.status = **status;
            return std::optional<Output>(std::move(result));
        }
        if (stop.wait_for(step)) {
            auto ended = end_child(*child);
            if (!ended) return fail(ended.error());
            return std::optional<Output>{};
        }
    }
}

}  // namespace kx::proc
