// `kube track --simple`: the logs of every matched pod as one interleaved
// stream on standard output, each block of lines under a coloured header
// naming its pod, until Ctrl-C.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kube/track/discovery.h"
#include "platform/error.h"
#include "platform/process.h"

namespace kx::kube::track::simple {

// One colour per pattern (index modulo 8), so all pods of a pattern share it.
inline constexpr std::array<std::string_view, 8> PALETTE = {
    "\x1b[36m", "\x1b[32m", "\x1b[35m", "\x1b[33m", "\x1b[34m", "\x1b[96m", "\x1b[92m", "\x1b[95m",
};
inline std::string_view pod_colour(std::size_t pattern_index) { return PALETTE[pattern_index % PALETTE.size()]; }

// The three-line header (after a blank line) written whenever the output
// switches to another pod. In colour (on a terminal) the key is shown as
// plain text, without any control character or escape sequence.
std::string header(std::string_view key, std::string_view colour, bool use_colour);

// Appends a log line as a terminal may show it: its colours kept, every
// other escape sequence and control character dropped, and the colours
// reset after a line that set any. (Written to a pipe or a file, lines are
// written as the client gave them.)
void append_for_terminal(std::string& out, std::string_view line);

// Who wrote last, so a header is written only when the pod changes.
struct OutputState {
    std::string last_pod;  // empty at start
    bool use_colour = false;
};

// What goes in front of lines of pod `key` about to be written: its header
// when another pod (or none yet) wrote last, else nothing. Records `key` as
// the last writer.
std::string header_before(OutputState& state, std::string_view key, std::string_view colour);

// The "[error]" message of a follower whose client cannot be started.
std::string follow_failed_message(std::string_view key, std::string_view start_error);

// Whether the mode goes on, shared by every thread of it. Stopping wakes the
// threads that are sleeping between attempts.
class RunFlag {
public:
    bool running() const { return running_.load(); }
    // Clears the flag and wakes the sleepers. Any thread.
    void stop();
    // Sleeps for `period` or until stop(); returns running().
    bool sleep_for(std::chrono::milliseconds period);

private:
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::condition_variable woken_;
};

// What the mode reaches the outside world through; tests and benchmarks put
// in their own.
struct Services {
    // The log command of a pod.
    std::function<proc::Command(const PodInfo&)> log_command;
    // A listing of the matching pods, for re-discovery.
    std::function<Result<std::vector<PodInfo>>(const PodPatterns&)> discover;
    // Writes bytes to standard output: true once written, false when the
    // reader has gone (a closed pipe), or the error.
    std::function<Result<bool>(std::string_view)> write_out;
    // Writes a message to standard error; failures are ignored.
    std::function<void(std::string_view)> write_err;
    std::chrono::milliseconds restart_delay{3000};
    std::chrono::milliseconds rediscovery_interval{5000};

    // kubectl, the real listing and the process's standard streams.
    static Services cluster();
};

// Everything the threads of one run share. Followers hold it by shared
// ownership because they are detached and may outlive the run.
struct Shared {
    Services services;
    bool err_only = false;
    RunFlag flag;
    std::mutex followed_mutex;
    std::set<std::string> followed;  // pod keys with a follower
    std::set<std::string> unlisted;  // followed keys the latest listing left out (same mutex)
    std::mutex output_mutex;
    OutputState output;
    // Set once by the follower that finds standard output gone or failing;
    // the run then ends. An error here is what the run returns.
    std::mutex end_mutex;
    std::optional<Error> output_error;
};

// Starts one detached follower thread for `pod`; its key must already be in
// `shared->followed`, and the follower removes it when it ends. The follower
// runs the log command again `restart_delay` after each run, until the flag
// is cleared, the client cannot be started, the client says the pod does not
// exist, or the latest listing left the pod out. Panics with "failed to spawn
// thread" when the thread cannot be created.
void spawn_log_follower(const PodInfo& pod, const std::shared_ptr<Shared>& shared);

// The mode on the caller's thread, with the given flag already set up: starts
// a follower per pod, then re-discovers every `rediscovery_interval` until the
// flag is cleared, and then kills every log client still running. Returns
// success, or the error of writing to standard output when that was not a
// closed pipe. Followers are not waited for.
Status run_with(std::vector<PodInfo> pods, const PodPatterns& patterns, const std::shared_ptr<Shared>& shared);

// The entry: installs the Ctrl-C handler (which clears the flag), runs the
// mode, and puts the previous Ctrl-C handling back before it returns. Returns
// success after Ctrl-C or when standard output is closed; "Failed to set
// Ctrl+C handler" over the installation error.
Status run(std::vector<PodInfo> pods, PodPatterns patterns, bool err_only);

}  // namespace kx::kube::track::simple
