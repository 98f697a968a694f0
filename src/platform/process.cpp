/*
 * Starts child processes through posix_spawnp, expressing each redirection as a file action. A
 * Child owns the pid and the parent's pipe ends. wait and try_wait cache the status once the child
 * is reaped, and destroying an unreaped Child kills and reaps it. run_captured polls both output
 * pipes until each reaches end of input, then waits. run_foreground lets the child inherit all
 * three standard streams.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/pipe_read.h"

// Passed to posix_spawnp so the child receives this process's current environment.
extern char** environ;

namespace kx::proc {

namespace {

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        // Resetting to -1 makes a second close_pipes call do nothing; both wait and the destructor
        // call it.
        fd = -1;
    }
}

// Both ends close-on-exec: the child gets its end through dup2 only, so no
// other child started meanwhile from another thread inherits it.
Result<std::pair<int, int>> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(Error::from_errno(errno));
    return std::pair{fds[0], fds[1]};
}

// Owns the spawn attribute objects so every exit path destroys them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

std::string Command::display() const {
    // Arguments are joined with single spaces and no quoting, so this string is for display only.
    // For example, "git" with {"status", "-s"} gives "git status -s".
    std::string text = program;
    for (const auto& a : args) {
        text += ' ';
        text += a;
    }
    return text;
}

ExitStatus ExitStatus::from_wait_status(int wstatus) {
    ExitStatus s;
    if (WIFSIGNALED(wstatus)) {
        s.kind = Kind::Signaled;
        s.signal = WTERMSIG(wstatus);
        s.core_dumped = WCOREDUMP(wstatus);
    } else {
        s.kind = Kind::Exited;
        s.code = WEXITSTATUS(wstatus);
    }
    return s;
}

std::string ExitStatus::to_string() const {
    // For example, code 3 gives "exit status: 3", and signal 9 with abbreviation "KILL" gives
    // "signal: 9 (SIGKILL)".
    if (kind == Kind::Exited) return fmt::format("exit status: {}", code);
    const char* abbrev = sigabbrev_np(signal);
    std::string text = abbrev ? fmt::format("signal: {} (SIG{})", signal, abbrev)
                              : fmt::format("signal: {}", signal);
    if (core_dumped) text += " (core dumped)";
    return text;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      status_(std::move(other.status_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        // The temporary takes over the old child; its destructor closes the pipes and kills and
        // reaps that child before this object takes other's.
        Child discarded(std::move(*this));  // killed and reaped as it goes
        pid_ = std::exchange(other.pid_, -1);
        out_fd_ = std::exchange(other.out_fd_, -1);
        err_fd_ = std::exchange(other.err_fd_, -1);
        status_ = std::move(other.status_);
    }
    return *this;
}

Child::~Child() {
    close_pipes();
    // A set status_ means the child was already reaped. Otherwise it is killed and waited for, so
    // no zombie is left.
    if (pid_ > 0 && !status_) {
        kill();
        (void)wait();
    }
}

void Child::close_pipes() {
    close_fd(out_fd_);
    close_fd(err_fd_);
}

Result<ExitStatus> Child::wait() {
    // The cached status is returned on repeat calls, because the pid may belong to another process
    // once reaped.
    if (status_) return *status_;
    if (pid_ <= 0) return fail("no child process");
    // Closing the read ends first means a child blocked writing to a full pipe gets an error
    // instead of blocking forever.
    close_pipes();
    int wstatus = 0;
    for (;;) {
        pid_t r = ::waitpid(pid_, &wstatus, 0);
        if (r == pid_) break;
        if (r < 0 && errno == EINTR) continue;
        return fail(Error::from_errno(errno));
    }
    status_ = ExitStatus::from_wait_status(wstatus);
    return *status_;
}

Result<std::optional<ExitStatus>> Child::try_wait() {
    if (status_) return status_;
    if (pid_ <= 0) return fail("no child process");
    int wstatus = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &wstatus, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail(Error::from_errno(errno));
    // 0 means the child is still running: an empty optional is returned and status_ stays unset.
    if (r == 0) return std::optional<ExitStatus>{};
    status_ = ExitStatus::from_wait_status(wstatus);
    return status_;
}

void Child::kill() {
    // A reaped pid is never signalled, since it may have been reused.
    if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

Result<Child> spawn(const Command& cmd, Input in, Sink out, Sink err) {
    SpawnSetup setup;
    std::vector<int> to_close;  // our copies of the child's ends
    auto cleanup = [&] {
        for (int fd : to_close) ::close(fd);
    };
    // The Child exists early so it owns the parent's read ends. On failure its destructor closes
    // them; pid_ is still -1, so nothing is killed.
    Child child;

    auto null_fd = [&](int target, int flags) -> Status {
        if (posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", flags, 0) != 0)
            return fail(Error::from_errno(errno));
        return {};
    };

    // Standard input.
    if (in == Input::Null) {
        if (auto s = null_fd(0, O_RDONLY); !s) return fail(s.error());
    } else if (in == Input::Empty) {
        auto p = make_pipe();
        if (!p) return fail(p.error());
        ::close(p->second);  // nothing will ever be written
        to_close.push_back(p->first);
        posix_spawn_file_actions_adddup2(&setup.actions, p->first, 0);
    }

    auto setup_sink = [&](Sink sink, int target, int& parent_end) -> Status {
        if (sink == Sink::Null) return null_fd(target, O_WRONLY);
        if (sink == Sink::Pipe) {
            auto p = make_pipe();
            if (!p) return fail(p.error());
            // The parent keeps the read end. The write end goes to the child through dup2, and the
            // copy dup2 makes does not carry close-on-exec.
            parent_end = p->first;
            to_close.push_back(p->second);
            posix_spawn_file_actions_adddup2(&setup.actions, p->second, target);
        }
        return {};
    };
    if (auto s = setup_sink(out, 1, child.out_fd_); !s) {
        cleanup();
        return fail(s.error());
    }
    if (auto s = setup_sink(err, 2, child.err_fd_); !s) {
        cleanup();
        return fail(s.error());
    }
    // The directory change happens in the child before exec.
    if (cmd.cwd) posix_spawn_file_actions_addchdir_np(&setup.actions, cmd.cwd->c_str());

    sigset_t defaults, empty;
    sigemptyset(&defaults);
    // These signals are reset to default in the child and its mask is cleared, so ignored or
    // blocked signals in the spawning thread do not carry over.
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setsigmask(&setup.attr, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (cmd.own_group) {
        // Process group 0 gives the child a new group whose id is its own pid.
        posix_spawnattr_setpgroup(&setup.attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&setup.attr, flags);

    std::vector<char*> argv;
    // The two extra slots hold the program name and the terminating null.
    argv.reserve(cmd.args.size() + 2);
    argv.push_back(const_cast<char*>(cmd.program.c_str()));
    for (const auto& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp returns an error number rather than setting errno, hence from_errno(rc).
    int rc = posix_spawnp(&pid, cmd.program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    // The parent's copies of the child's ends are closed on both outcomes. Otherwise a reader
    // would never see end of input after the child exits.
    cleanup();
    if (rc != 0) return fail(Error::from_errno(rc));  // child's pipe ends close with `child`
    child.pid_ = pid;
    return child;
}

Result<std::string> read_all(int fd) {
    std::string data;
    char buf[65536];
    for (;;) {
        auto n = pipe_read::read_some(fd, buf, sizeof buf);
        if (!n) return fail(std::move(n.error()));
        // A read of 0 bytes is end of input and ends the loop.
        if (*n == 0) return data;
        data.append(buf, *n);
    }
}

Result<Output> run_captured(const Command& cmd, Input in) {
    auto child = spawn(cmd, in, Sink::Pipe, Sink::Pipe);
    if (!child) return fail(child.error());
    Output result;
    // Both pipes are polled together. A child that fills stderr while stdout is being drained
    // therefore cannot stall either side.
    pollfd fds[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
    std::string* bufs[2] = {&result.out, &result.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        // A timeout of -1 blocks until at least one descriptor is ready.
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return fail(Error::from_errno(errno));
        }
        pipe_read::read_ready(fds, bufs, 2);  // the Child closes the descriptors itself
    }
    // Both pipes have reached end of input or failed before the blocking wait runs.
    auto status = child->wait();
    if (!status) return fail(status.error());
    result.status = *status;
    return result;
}

Result<ExitStatus> run_foreground(const Command& cmd) {
    auto child = spawn(cmd, Input::Inherit, Sink::Inherit, Sink::Inherit);
    if (!child) return fail(child.error());
    return child->wait();
}

}  // namespace kx::proc
