#include "platform/tty.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/pipe_read.h"
#include "platform/streams.h"

namespace kx::tty {

namespace {

// What the active Session switched on, readable from a signal handler:
// every field is a lock-free atomic, and `saved` is written before
// `raw_fd` publishes it.
struct Record {
    std::atomic<int> raw_fd{-1};
    termios saved{};
    std::atomic<int> out_fd{-1};
    std::atomic<bool> alternate{false};
    std::atomic<bool> cursor_hidden{false};
    std::atomic<bool> mouse{false};
};
Record g_record;
std::atomic<bool> g_session_active{false};
// A descriptor on which a cursor was hidden outside any Session (by a
// spinner or progress display), or -1.
std::atomic<int> g_hidden_cursor_fd{-1};

constexpr int HANDLED_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Signals someone may have chosen to ignore; we leave those alone.
bool may_be_ignored(int sig) { return sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT; }

struct sigaction g_previous[NSIG];
bool g_installed[NSIG];

void append(char* buf, std::size_t& len, std::size_t cap, std::string_view s) {
    if (len + s.size() > cap) return;
    std::memcpy(buf + len, s.data(), s.size());
    len += s.size();
}

// Writes the bytes that undo the recorded screen modes, then puts the saved
// attributes back. Async-signal-safe; each part is done at most once, by
// whoever gets to it first.
void restore_now(int when) {
    char buf[128];
    std::size_t len = 0;
    if (g_record.mouse.exchange(false)) append(buf, len, sizeof buf, DISABLE_MOUSE);
    append(buf, len, sizeof buf, RESET_STYLE);
    if (g_record.cursor_hidden.exchange(false)) append(buf, len, sizeof buf, SHOW_CURSOR);
    if (g_record.alternate.exchange(false)) append(buf, len, sizeof buf, LEAVE_ALTERNATE_SCREEN);
    const int out = g_record.out_fd.exchange(-1);
    if (out >= 0) (void)streams::write_raw(out, std::string_view(buf, len));
    const int fd = g_record.raw_fd.exchange(-1);
    if (fd >= 0) ::tcsetattr(fd, when, &g_record.saved);
    const int hidden = g_hidden_cursor_fd.exchange(-1);
    if (hidden >= 0) (void)streams::write_raw(hidden, SHOW_CURSOR);
}

void on_signal(int sig) {
    const int saved_errno = errno;
    restore_now(TCSANOW);
    // Hand the signal to whatever would have had it without us: it is
    // blocked while we run, so raising it here delivers it on return (and a
    // fault re-raises itself when the instruction runs again).
    ::sigaction(sig, &g_previous[sig], nullptr);
    ::raise(sig);
    errno = saved_errno;
}

void restore_at_exit() { restore_now(TCSADRAIN); }

void install_handlers() {
    static std::once_flag at_exit;
    std::call_once(at_exit, [] { std::atexit(restore_at_exit); });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : HANDLED_SIGNALS) sigaddset(&action.sa_mask, sig);
    for (int sig : HANDLED_SIGNALS) {
        struct sigaction previous {};
        if (::sigaction(sig, nullptr, &previous) != 0) continue;
        if (may_be_ignored(sig) && previous.sa_handler == SIG_IGN) continue;
        g_previous[sig] = previous;
        g_installed[sig] = ::sigaction(sig, &action, nullptr) == 0;
    }
}

void uninstall_handlers() {
    for (int sig : HANDLED_SIGNALS) {
        if (!g_installed[sig]) continue;
        ::sigaction(sig, &g_previous[sig], nullptr);
        g_installed[sig] = false;
    }
}

}  // namespace

void restore_from_signal() { restore_now(TCSANOW); }

void note_cursor(int fd, std::string_view bytes) {
    const std::string_view prefix = "\x1b[?25";
    const std::size_t at = bytes.rfind(prefix);
    if (at == std::string_view::npos || at + prefix.size() >= bytes.size()) return;
    const char last = bytes[at + prefix.size()];
    if (last == 'l') {
        g_hidden_cursor_fd.store(fd);
    } else if (last == 'h') {
        int expected = fd;
        g_hidden_cursor_fd.compare_exchange_strong(expected, -1);
    }
}

Result<Size> size(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0)
        return fail(Error::from_errno(errno).context("failed to read the terminal size"));
    return Size{ws.ws_col, ws.ws_row};
}

Status write_all(int fd, std::string_view bytes) {
    if (const int err = streams::write_raw(fd, bytes); err != 0)
        return fail(Error::from_errno(err).context("failed to write to the terminal"));
    return {};
}

Result<bool> wait_readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, timeout_ms);
    if (n < 0) {
        if (errno == EINTR) return false;
        return fail(Error::from_errno(errno).context("failed to wait for terminal input"));
    }
    if (n > 0 && (p.revents & POLLNVAL)) return fail("failed to wait for terminal input: not an open descriptor");
    // POLLHUP/POLLERR count as ready so the read reports the end or error.
    return n > 0;
}

Result<std::size_t> read_some(int fd, char* buf, std::size_t len) {
    const pipe_read::RawRead r = pipe_read::read_raw(fd, buf, len);
    // A hung-up terminal reads as EIO: the same as end of input to us.
    if (r.error == EIO) return std::size_t{0};
    if (r.error != 0) return fail(Error::from_errno(r.error).context("failed to read terminal input"));
    return r.count;
}

Result<Session> Session::begin(int in_fd, int out_fd, SessionOptions options) {
    termios saved{};
    if (::tcgetattr(in_fd, &saved) != 0)
        return fail(Error::from_errno(errno).context("failed to read the terminal attributes"));
    if (g_session_active.exchange(true)) return fail("the terminal is already taken over");

    g_record.saved = saved;
    g_record.out_fd.store(out_fd);
    install_handlers();
    Session session(in_fd, out_fd);
    session.active_ = true;

    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Recorded before the switch, so a signal in between still restores.
    g_record.raw_fd.store(in_fd);
    if (::tcsetattr(in_fd, TCSAFLUSH, &raw) != 0) {
        const int err = errno;
        (void)session.end();
        return fail(Error::from_errno(err).context("failed to switch the terminal to raw mode"));
    }

    std::string bytes;
    if (options.alternate_screen) {
        g_record.alternate.store(true);
        bytes += ENTER_ALTERNATE_SCREEN;
    }
    if (options.hide_cursor) {
        g_record.cursor_hidden.store(true);
        bytes += HIDE_CURSOR;
    }
    if (options.mouse) {
        g_record.mouse.store(true);
        bytes += ENABLE_MOUSE;
    }
    if (Status written = write_all(out_fd, bytes); !written) {
        (void)session.end();
        return fail(std::move(written.error()));
    }
    return session;
}

Session::Session(Session&& other) noexcept
    : in_fd_(other.in_fd_), out_fd_(other.out_fd_), active_(std::exchange(other.active_, false)) {}

Session::~Session() { (void)end(); }

bool Session::mouse() const { return active_ && g_record.mouse.load(); }

Status Session::set_mouse(bool on) {
    if (!active_) return fail("the terminal is not taken over");
    // Recorded before the write, so a signal during it still turns it off.
    if (on) g_record.mouse.store(true);
    Status written = write_all(out_fd_, on ? ENABLE_MOUSE : DISABLE_MOUSE);
    if (!on && written) g_record.mouse.store(false);
    return written;
}

Status Session::end() {
    if (!active_) return {};
    active_ = false;
    Status result;
    std::string bytes;
    if (g_record.mouse.exchange(false)) bytes += DISABLE_MOUSE;
    bytes += RESET_STYLE;
    if (g_record.cursor_hidden.exchange(false)) bytes += SHOW_CURSOR;
    if (g_record.alternate.exchange(false)) bytes += LEAVE_ALTERNATE_SCREEN;
    if (g_record.out_fd.exchange(-1) >= 0) result = write_all(out_fd_, bytes);
    const int fd = g_record.raw_fd.exchange(-1);
    if (fd >= 0 && ::tcsetattr(fd, TCSADRAIN, &g_record.saved) != 0 && result)
        result = fail(Error::from_errno(errno).context("failed to restore the terminal attributes"));
    uninstall_handlers();
    g_session_active.store(false);
    return result;
}

}  // namespace kx::tty
