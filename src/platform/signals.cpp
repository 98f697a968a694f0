#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/pipe_read.h"
#include "platform/shutdown.h"
#include "platform/streams.h"

namespace kx::sig {

namespace {

// What the signal handler may touch: lock-free atomics only.
std::atomic<int> g_write_fd{-1};
// Handlers between reading g_write_fd and finishing their write; the pipe is
// closed only once this is back to zero, so a late handler never writes to a
// descriptor number that has been reused meanwhile.
std::atomic<int> g_in_flight{0};
std::atomic<bool> g_installed{false};

constexpr char CTRL_C_BYTE = 'c';
constexpr char STOP_BYTE = 'q';

extern "C" void on_sigint(int) {
    const int saved_errno = errno;
    g_in_flight.fetch_add(1);
    const int fd = g_write_fd.load();
    if (fd >= 0) {
        // A full pipe already holds thousands of unhandled Ctrl-Cs; dropping
        // one more loses nothing.
        const char byte = CTRL_C_BYTE;
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
    g_in_flight.fetch_sub(1);
    errno = saved_errno;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The write end is non-blocking for the signal handler's sake; the stop byte
// must still get through, so wait for room if the pipe is full.
void write_stop_byte(int fd) {
    constexpr char BYTE = STOP_BYTE;
    // Any other failure means the reader is gone; nothing is waiting for the byte.
    while (streams::write_raw(fd, std::string_view(&BYTE, 1)) == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
    }
}

}  // namespace

struct CtrlCHandler::Previous {
    struct sigaction action {};
    bool replaced = false;
};

Result<std::unique_ptr<CtrlCHandler>> CtrlCHandler::install(std::function<void()> on_ctrl_c) {
    bool expected = false;
    if (!g_installed.compare_exchange_strong(expected, true))
        return fail("a Ctrl-C handler is already installed");

    std::unique_ptr<CtrlCHandler> handler(new CtrlCHandler());
    handler->on_ctrl_c_ = std::move(on_ctrl_c);
    handler->previous_ = std::make_unique<Previous>();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(Error::from_errno(errno));
    handler->read_fd_ = fds[0];
    handler->write_fd_ = fds[1];
    const int flags = ::fcntl(fds[1], F_GETFL);
    if (flags < 0 || ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK) != 0) return fail(Error::from_errno(errno));

    // The thread starts with every signal blocked, so signals meant for the
    // program's own threads are never delivered to it.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        handler->thread_ = std::thread([raw = handler.get()] { raw->wait_loop(); });
    } catch (const std::system_error& e) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return fail(std::string("cannot start the Ctrl-C thread: ") + e.what());
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);

    g_write_fd.store(handler->write_fd_);
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    // Restart interrupted calls so the code running when Ctrl-C arrives does
    // not see spurious EINTR failures.
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, &handler->previous_->action) != 0) return fail(Error::from_errno(errno));
    handler->previous_->replaced = true;
    return handler;
}

CtrlCHandler::~CtrlCHandler() {
    if (previous_ && previous_->replaced) ::sigaction(SIGINT, &previous_->action, nullptr);
    g_write_fd.store(-1);
    while (g_in_flight.load() != 0) std::this_thread::yield();
    if (thread_.joinable()) {
        write_stop_byte(write_fd_);
        thread_.join();
    }
    close_fd(read_fd_);
    close_fd(write_fd_);
    g_installed.store(false);
}

void CtrlCHandler::wait_loop() {
    char buf[64];
    for (;;) {
        const pipe_read::RawRead n = pipe_read::read_raw(read_fd_, buf, sizeof buf);
        if (n.count == 0) return;  // closed, or failed
        for (std::size_t i = 0; i < n.count; ++i) {
            if (buf[i] == STOP_BYTE) return;
            on_ctrl_c_();
        }
    }
}

void exit_now(int status) {
    shutdown::end_children_and_restore();
    ::_exit(status);
}

}  // namespace kx::sig
