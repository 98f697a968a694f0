// Running a child to completion with both outputs captured, but never past a
// deadline: a client that waits for something that never comes (a sign-in
// in a browser) is ended together with every program it started.
//
// Every function here may be called from any thread; nothing is left behind
// (no thread, no descriptor, no process of the child's group).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/process.h"

namespace kx::proc {

struct TimedOutput {
    std::optional<ExitStatus> status;  // empty: the child did not end in time and was killed
    std::string out;                   // raw standard output received
    std::string err;                   // raw standard error received (up to the kill, on a time-out)
};

struct TimedRunLimits {
    std::chrono::milliseconds deadline{15000};         // from the start: then the child's group is killed
    std::chrono::milliseconds output_after_kill{1000};  // how long what was written before the kill may take
    std::chrono::milliseconds output_after_exit{5000};  // how long a helper may hold the pipes after the exit
};

// Starts `cmd` as the leader of a process group of its own (standard input
// from the null device, both outputs piped) and reads both outputs as they
// come. At the deadline, or when the pipes stay open longer than
// `output_after_exit` after the child ended, the whole group is killed with
// SIGKILL, the pipes are read for at most `output_after_kill` more, closed,
// and the child reaped. A Ctrl-C meanwhile is passed on to the child's group
// and raised again in this process once the child is reaped (unless another
// Ctrl-C handler is installed, which keeps it). The error is the start error,
// without context, or a failure of polling or waiting.
Result<TimedOutput> run_captured_until(Command cmd, const TimedRunLimits& limits);

// Sends SIGKILL to the process group led by `child` (started with
// Command::own_group); a group already gone is no error.
void kill_group(const Child& child);

}  // namespace kx::proc
