#include "platform/stoppable.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/pipe_read.h"

namespace kx::proc {

namespace {

constexpr std::chrono::milliseconds GRACE{1000};
constexpr std::chrono::milliseconds GRACE_STEP{10};

// poll() that resumes after interruptions; a negative timeout waits forever.
int poll_fds(pollfd* fds, nfds_t count, int timeout_ms) {
    for (;;) {
        const int r = ::poll(fds, count, timeout_ms);
        if (r >= 0 || errno != EINTR) return r;
    }
}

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
    pollfd fds[3] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}, {stop.read_fd_, POLLIN, 0}};
    std::string* bufs[2] = {&result.out, &result.err};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (stop.requested()) break;
        if (poll_fds(fds, 3, -1) < 0) return fail(Error::from_errno(errno));
        if (fds[2].revents != 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const pipe_read::RawRead n = pipe_read::read_raw(fds[i].fd, buf, sizeof buf);
            if (n.count > 0) {
                bufs[i]->append(buf, n.count);
            } else {  // the end, or a failed read
                fds[i].fd = -1;  // the Child closes the descriptor itself
                --open;
            }
        }
    }
    if (open > 0 || stop.requested()) {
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
