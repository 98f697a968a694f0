// Terminal modes: raw input, the alternate screen, mouse reporting, the
// cursor, the window size, and reading keys with a time-out.
//
// Whatever a `Session` switches on is recorded process-wide, so it can be
// switched off again from places where no destructor runs: a signal handler
// (SIGTERM, SIGHUP, SIGQUIT and the fatal signals SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT), and `exit()` called by another thread. The handler only
// makes async-signal-safe calls (write, tcsetattr, sigaction, raise), then
// lets the signal do what it would have done without us.
//
// Raw mode here means raw input: no echo, no line editing, no signals from
// Ctrl-C/Ctrl-Z/Ctrl-\, bytes delivered one by one. Output processing is
// left on, so a stray "\n" written by anyone still returns the carriage.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error.h"

namespace kx::tty {

// The exact bytes written for each mode switch.
inline constexpr std::string_view ENTER_ALTERNATE_SCREEN = "\x1b[?1049h";
inline constexpr std::string_view LEAVE_ALTERNATE_SCREEN = "\x1b[?1049l";
// Clicks, drags, all motion; 1015 and 1006 ask for decimal coordinates so
// columns past 223 can be reported.
inline constexpr std::string_view ENABLE_MOUSE =
    "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1015h\x1b[?1006h";
inline constexpr std::string_view DISABLE_MOUSE =
    "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
inline constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
inline constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
inline constexpr std::string_view RESET_STYLE = "\x1b[0m";

struct Size {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    bool operator==(const Size&) const = default;
};

// The window size of the terminal behind fd (0 x 0 when the terminal does
// not know it). Fails when fd is not a terminal.
Result<Size> size(int fd);

// Writes every byte, retrying after EINTR and short writes.
Status write_all(int fd, std::string_view bytes);

// Waits until fd has bytes to read or timeout_ms passes (a negative value
// waits for ever). Returns whether bytes are ready; EINTR counts as "not
// ready" so a resize signal only shortens the wait.
Result<bool> wait_readable(int fd, int timeout_ms);

// Reads what is available, at most len bytes, retrying after EINTR.
// Returns the count; 0 means the input is closed (end of file, or EIO from
// a terminal that hung up).
Result<std::size_t> read_some(int fd, char* buf, std::size_t len);

// Gives the terminal back from a signal handler or a thread that is about
// to end the process: whatever the active Session switched on, and a cursor
// hidden outside any Session (see note_cursor). Async-signal-safe; each
// part is undone at most once.
void restore_from_signal();

// Records whether `bytes`, about to be written to fd, leave the cursor
// hidden or shown there (the last HIDE_CURSOR or SHOW_CURSOR in them wins;
// bytes with neither change nothing), so restore_from_signal can show it
// again. The standard output streams call this for every write.
void note_cursor(int fd, std::string_view bytes);

// What a Session switches on besides raw input.
struct SessionOptions {
    bool alternate_screen = true;
    bool hide_cursor = true;
    bool mouse = false;
};

// Takes over a terminal: raw input on in_fd, the chosen modes written to
// out_fd. Only one Session may be active in the process at a time.
//
// end() (or the destructor) gives everything back in this order: mouse
// reporting off, style reset, cursor shown, main screen, then the saved
// terminal attributes. Every step is attempted even if an earlier one
// fails; the first failure is returned. A Session is used by one thread.
class Session {
public:
    // Fails if in_fd is not a terminal, if another Session is active, or if
    // a write fails (in which case whatever was switched on is undone).
    static Result<Session> begin(int in_fd, int out_fd, SessionOptions options = {});

    Session(Session&& other) noexcept;
    Session& operator=(Session&&) = delete;
    Session(const Session&) = delete;
    ~Session();

    // Writes ENABLE_MOUSE or DISABLE_MOUSE to out_fd and records the state.
    Status set_mouse(bool on);
    bool mouse() const;

    // Restores the terminal; later calls do nothing and succeed.
    Status end();

    int in_fd() const { return in_fd_; }
    int out_fd() const { return out_fd_; }

private:
    Session(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
    int in_fd_ = -1;
    int out_fd_ = -1;
    bool active_ = false;
};

}  // namespace kx::tty
