// The loop of one pod's log-stream thread: run the log command, pass its
// lines to the interface, run it again 3 s after it ends, until the tracker
// quits or the pod's pane is closed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/kube/track/tui/shared.h"
#include "platform/error.h"

namespace kx::kube::track::tui {

inline constexpr std::chrono::milliseconds LOG_RESTART_DELAY{3000};

// One run of the log command, as the loop sees it.
class LogRun {
public:
    virtual ~LogRun() = default;
    // Blocks for the next line (valid UTF-8, bounded in length); nothing at
    // the end of the output; an error when reading fails.
    virtual Result<std::optional<std::string>> next_line() = 0;
    // Kills the command (an already-ended one is no error).
    virtual void kill() = 0;
    // Closes the output, waits for the command (ignoring a failure) and
    // closes the remaining pipes.
    virtual void finish() = 0;
    // After finish(): whether the command said the pod does not exist.
    virtual bool pod_not_found() const = 0;
};

// Starts a run; an error when the command cannot be started.
using StartLogRun = std::function<Result<std::unique_ptr<LogRun>>()>;

// Runs the stream of pod `key` on the calling thread until it ends, then
// removes `key` from `streaming_keys`. Lines reach the interface through one
// PendingLines box with room for a pane's lines, announced by a LogLines
// event whenever the box has new lines and no notice is on its way; each line
// is cut to what a pane keeps. The command runs again `restart_delay` after
// each run, until the tracker quits, the pane is closed, the command cannot be
// started (silently, so a later discovery may follow the pod again), the
// command says the pod does not exist, or the latest listing left the pod out
// (`unlisted_keys`). With `err_only`, lines the filter rejects are dropped;
// the filter's traceback state starts afresh with every run. A run that stops
// before the end of its output (quit, closed pane, read error, nobody
// listening) kills its command first, so no client is left waiting on a pipe.
void run_log_stream(const std::string& key, const LogStreamOptions& options, const StartLogRun& start,
                    std::chrono::milliseconds restart_delay = LOG_RESTART_DELAY);

// Kills the client of every log stream in progress in this process, so a pod
// that prints nothing more does not keep its client alive after the tracker
// has ended. The streams see their run end and, `running` being false by
// then, stop. Call after clearing `running`; any thread.
void stop_log_clients();

}  // namespace kx::kube::track::tui
