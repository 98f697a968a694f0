// The terminal shells, on a real pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/tty.h"
#include "term/terminal.h"

namespace kx {
namespace {

// Opens a pseudo-terminal. Code under test uses the slave side, and the test reads what it wrote
// from the master side. The slave's starting attributes are saved as the cooked state to compare
// against later.
class Pty : public ::testing::Test {
protected:
    void SetUp() override {
        // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        // grantpt and unlockpt must succeed before the slave side can be opened.
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        winsize ws{};
        ws.ws_row = 3;
        ws.ws_col = 6;
        // Six columns by three rows; the Terminal test expects exactly this size back.
        ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &ws), 0);
        ASSERT_EQ(::tcgetattr(slave_, &cooked_), 0);
    }
    void TearDown() override {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }

    // Everything written on the terminal side so far.
    std::string drain() {
        std::string out;
        char buf[4096];
        // Reads until nothing arrives for 100 ms, or until the master reports end of input or an
        // error.
        while (::poll(std::array<pollfd, 1>{pollfd{master_, POLLIN, 0}}.data(), 1, 100) > 0) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    // Only the local and input mode flags are compared; these are the flags raw mode clears.
    bool cooked() {
        termios now{};
        ::tcgetattr(slave_, &now);
        return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag;
    }

    int master_ = -1;
    int slave_ = -1;
    termios cooked_{};
};

// The expected order of bytes on leaving: mouse reporting off (only if it was on), then a style
// reset, cursor shown, and a return to the main screen.
std::string restore_bytes(bool mouse) {
    return std::string(mouse ? tty::DISABLE_MOUSE : "") + std::string(tty::RESET_STYLE) +
           std::string(tty::SHOW_CURSOR) + std::string(tty::LEAVE_ALTERNATE_SCREEN);
}

// Covers a whole session: begin switches to the alternate screen and raw input, a second begin is
// refused while the first is active, mouse reporting can be switched on, and end restores
// everything. A repeated end writes nothing.
TEST_F(Pty, SessionSwitchesModesOnAndGivesThemBack) {
    Result<tty::Session> session = tty::Session::begin(slave_, slave_, {});
    ASSERT_TRUE(session) << session.error().message();
    EXPECT_EQ(drain(), std::string(tty::ENTER_ALTERNATE_SCREEN) + std::string(tty::HIDE_CURSOR));
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);

    Result<tty::Session> second = tty::Session::begin(slave_, slave_, {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "the terminal is already taken over");

    ASSERT_TRUE(session->set_mouse(true));
    EXPECT_TRUE(session->mouse());
    EXPECT_EQ(drain(), tty::ENABLE_MOUSE);

    ASSERT_TRUE(session->end());
    EXPECT_EQ(drain(), restore_bytes(true));
    EXPECT_TRUE(cooked());
    ASSERT_TRUE(session->end());  // a second end does nothing
    EXPECT_EQ(drain(), "");
}

// Each case forks a child that starts a mouse session and then ends badly. The parent checks how
// the child ended, that the restore bytes followed the start bytes, and that the pty is cooked
// again.
TEST_F(Pty, TerminalIsRestoredWhenTheProcessDiesOrLeaves) {
    struct Case {
        const char* what;
        std::function<void()> ending;
        int signal;  // 0: exits with status 0
    };
    const std::vector<Case> cases = {
        {"SIGTERM", [] { ::kill(::getpid(), SIGTERM); }, SIGTERM},
        {"SIGHUP", [] { ::kill(::getpid(), SIGHUP); }, SIGHUP},
        {"a segmentation fault", [] { ::raise(SIGSEGV); }, SIGSEGV},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"exit from anywhere", [] { std::exit(0); }, 0},
        {"an internal error unwinding the stack", [] { kx::panic("boom"); }, 0},
    };
    for (const Case& c : cases) {
        // Flushing first keeps stdio buffers copied into the child from being written twice.
        std::fflush(nullptr);  // or the child's exit would write our buffers again
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A zero core limit stops the SIGSEGV and abort cases from leaving core files.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            // The panic case unwinds to this catch and exits 0. Reaching _exit(4) means the ending
            // returned, which fails the status check.
            try {
                Result<tty::Session> s = tty::Session::begin(slave_, slave_, {.mouse = true});
                if (!s) ::_exit(3);
                c.ending();
            } catch (const kx::InternalError&) {
                ::_exit(0);
            }
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The child must still die of the same signal, so the terminal is restored without hiding
        // how the process ended.
        if (c.signal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << c.what << " status " << status;
            EXPECT_EQ(WTERMSIG(status), c.signal) << c.what;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << c.what;
            EXPECT_EQ(WEXITSTATUS(status), 0) << c.what;
        }
        const std::string start = std::string(tty::ENTER_ALTERNATE_SCREEN) + std::string(tty::HIDE_CURSOR) +
                                  std::string(tty::ENABLE_MOUSE);
        EXPECT_EQ(drain(), start + restore_bytes(true)) << c.what;
        EXPECT_TRUE(cooked()) << c.what;
    }
}

// The slave is put in raw mode so the reader gets bytes exactly as the master writes them.
TEST_F(Pty, EventReaderDecodesWhatArrivesAndWaitsOutALoneEsc) {
    termios raw = cooked_;
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &raw), 0);
    term::EventReader reader(slave_);
    const auto next = [&](int timeout) {
        Result<std::optional<term::Event>> e = reader.next(timeout);
        if (!e) return "error: " + e.error().message();
        return *e ? term::to_string(**e) : std::string("none");
    };
    // With a zero timeout the reader returns at once when nothing is waiting.
    EXPECT_EQ(next(0), "none");
    // One 13-byte write holds three events, and each call to next returns one of them.
    ASSERT_EQ(::write(master_, "q\x1b[A\x1b[<0;3;2M", 13), 13);
    EXPECT_EQ(next(1000), "Char(q)");
    EXPECT_EQ(next(1000), "Up");
    EXPECT_EQ(next(1000), "Mouse(Down Left 2,1)");
    ASSERT_EQ(::write(master_, "\x1b", 1), 1);
    EXPECT_EQ(next(1000), "Esc");  // after the short time-out, not the full wait
    EXPECT_EQ(next(20), "none");
    ::close(master_);
    // Marks the master closed so TearDown does not close it again.
    master_ = -1;
    // With the master closed, the reader reports closed input as an error instead of an empty
    // result.
    EXPECT_EQ(next(1000), "error: terminal input closed");
}

// The window is 6x3, so the text goes on row 3. The first draw clears and writes "hi"; the second
// draw writes only the changed 'o' at column 2.
TEST_F(Pty, TerminalDrawsTheDifferenceAtTheWindowSize) {
    term::Terminal terminal(slave_);
    Result<tty::Size> size = terminal.size();
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (tty::Size{6, 3}));
    const auto draw = [&](std::string_view text) {
        return terminal.draw([&](term::Frame& f) { f.buffer.set_string(0, f.area().height - 1, text, {}); });
    };
    ASSERT_TRUE(draw("hi"));
    EXPECT_EQ(drain(), "\x1b[0m\x1b[2J\x1b[3;1Hhi");
    ASSERT_TRUE(draw("ho"));
    EXPECT_EQ(drain(), "\x1b[3;2Ho");
}

}  // namespace
}  // namespace kx
