// Test helpers: put a standard stream on a pseudo-terminal or a pipe for the
// span of one call and collect what reached it; a fixed environment.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console_stream.h"

namespace kx::testing {

// A fixed set of environment variables.
inline console::EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Reads whatever arrives on fd until it has been quiet for `quiet_ms`.
inline std::string drain(int fd, int quiet_ms = 150) {
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quiet_ms) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// A pseudo-terminal in its default (cooked) mode, of the given size.
class Pty {
public:
    explicit Pty(int cols = 80, int rows = 24) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal");
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave_ < 0) throw std::runtime_error("cannot open the terminal side");
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(slave_, TIOCSWINSZ, &ws);
    }
    ~Pty() {
        ::close(slave_);
        ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_; }
    int slave() const { return slave_; }
    std::string read_all(int quiet_ms = 150) { return drain(master_, quiet_ms); }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Points descriptor `fd` (1 or 2) at `target` until destroyed. The C
// library's buffers are flushed first so earlier output does not leak in.
class Redirect {
public:
    Redirect(int fd, int target) : fd_(fd) {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_ = ::dup(fd);
        ::dup2(target, fd);
    }
    ~Redirect() { restore(); }
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }

private:
    int fd_;
    int saved_ = -1;
};

// A pipe whose reading end collects what is written to the writing end.
class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("cannot make a pipe");
        read_ = fds[0];
        write_ = fds[1];
    }
    ~Pipe() {
        ::close(read_);
        if (write_ >= 0) ::close(write_);
    }
    int write_end() const { return write_; }
    // Closes the writing end and returns everything written.
    std::string read_all() {
        ::close(write_);
        write_ = -1;
        return drain(read_, 1000);
    }

private:
    int read_ = -1;
    int write_ = -1;
};

// Sets an environment variable (or unsets it, given nothing) for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace kx::testing
