// Child processes, started by bare name through PATH with an argument vector
// (never through a shell).
//
// Children get the default disposition for the signals an interpreter tends
// to ignore (SIGPIPE, SIGXFSZ) and an empty signal mask, so they behave as if
// started from a shell. Every function here may be called from any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kx::proc {

enum class Input {
    Null,     // the null device
    Empty,    // a pipe whose writing end is already closed
    Inherit,  // the caller's standard input
};

enum class Sink {
    Inherit,  // the caller's stream
    Null,     // the null device
    Pipe,     // a pipe the caller reads (Child::stdout_fd / stderr_fd)
};

struct Command {
    std::string program;            // looked up through PATH unless it holds a '/'
    std::vector<std::string> args;  // without the program itself
    std::optional<std::string> cwd;
    // The child leads a process group of its own, so everything it starts can
    // be ended with it (kill_group in platform/timed_run.h).
    bool own_group = false;

    Command() = default;
    Command(std::string program_, std::vector<std::string> args_ = {})
        : program(std::move(program_)), args(std::move(args_)) {}

    // "program arg1 arg2", for dry runs and messages.
    std::string display() const;
};

struct ExitStatus {
    enum class Kind { Exited, Signaled };
    Kind kind = Kind::Exited;
    int code = 0;    // exit code when Exited
    int signal = 0;  // signal number when Signaled
    bool core_dumped = false;

    bool success() const { return kind == Kind::Exited && code == 0; }
    // "exit status: 1", "signal: 9 (SIGKILL)", "signal: 6 (SIGABRT) (core dumped)".
    std::string to_string() const;

    static ExitStatus from_wait_status(int wstatus);
};

struct Output {
    ExitStatus status;
    std::string out;  // raw bytes of standard output
    std::string err;  // raw bytes of standard error
};

// A started child. Owns the pipe ends it was given; closes them when it is
// destroyed. A Child that is destroyed without wait() is killed and reaped,
// so no zombie is left behind.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();

    pid_t pid() const { return pid_; }
    int stdout_fd() const { return out_fd_; }  // -1 unless stdout was Sink::Pipe
    int stderr_fd() const { return err_fd_; }  // -1 unless stderr was Sink::Pipe

    // Waits for the child to end. Closes the pipe ends first unless told not to.
    Result<ExitStatus> wait();
    // The status if the child has ended, nothing if it still runs.
    Result<std::optional<ExitStatus>> try_wait();
    // Sends SIGKILL; an already-ended child is not an error.
    void kill();
    // Closes our ends of the pipes (for example after reading to the end).
    void close_pipes();

private:
    friend Result<Child> spawn(const Command&, Input, Sink, Sink);
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::optional<ExitStatus> status_;
};

// Starts the child. The error is the operating system's start error
// ("No such file or directory (os error 2)"), with no context added.
Result<Child> spawn(const Command& cmd, Input in, Sink out, Sink err);

// Runs to completion with both outputs captured; they are read together so a
// child that fills one pipe while we wait on the other cannot deadlock.
Result<Output> run_captured(const Command& cmd, Input in = Input::Empty);

// Runs to completion in the foreground: the child inherits all three streams.
Result<ExitStatus> run_foreground(const Command& cmd);

// Reads a descriptor to its end. Returns what was read, or the read error.
Result<std::string> read_all(int fd);

}  // namespace kx::proc
