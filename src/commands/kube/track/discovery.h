// Which pods `kube track` follows: the pattern rule, the pod listing with its
// time-out and messages, and the `--err-only` log-line filter.
//
// Everything here holds no shared state and may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "platform/error.h"
#include "platform/process.h"
#include "platform/timed_run.h"

namespace kx::kube::track {

// One pod found by a listing.
struct PodInfo {
    std::string namespace_;      // first column of the listing
    std::string name;            // second column
    std::size_t pattern_index{}; // first pattern (from 0, command-line order) that matched `name`

    bool operator==(const PodInfo&) const = default;
};

// The pod key, "{namespace}/{name}": how every set, event and pane names a pod.
std::string pod_key(std::string_view namespace_, std::string_view name);
inline std::string pod_key(const PodInfo& pod) { return pod_key(pod.namespace_, pod.name); }

// A compiled pattern. Immutable once built, so one instance is shared freely
// between threads (RE2 matching is thread-safe on a const object).
using PodPattern = std::shared_ptr<const re2::RE2>;
// Compiled patterns in command-line order: index k is pattern k.
using PodPatterns = std::vector<PodPattern>;

// The text compiled as it is (case-sensitive, unanchored search); a text that
// is not a valid expression becomes a case-insensitive literal substring
// match instead. Never fails: should even the literal form not compile, it
// panics ("escaped pattern must be valid").
PodPattern pod_pattern_regex(std::string_view pattern);
PodPatterns compile_patterns(const std::vector<std::string>& patterns);

// Index of the first pattern found anywhere in `pod_name`, or -1 for none.
long first_matching_pattern(const PodPatterns& patterns, std::string_view pod_name);

// Turns the listing's standard output into the matched pods, in line order.
// Each line is trimmed; empty lines and lines with fewer than two
// whitespace-separated tokens are skipped; further tokens are ignored.
// Fails with the decoder's message when the bytes are not valid UTF-8.
Result<std::vector<PodInfo>> match_pod_listing(std::string_view listing, const PodPatterns& patterns);

// The message of a listing that ended with a non-zero status, from its raw
// error output: "kubectl get pods failed", the sign-in hint or a full stop,
// then the error output when it holds more than white space.
std::string listing_failed_message(std::string_view stderr_bytes);
// The message of a listing that did not end in time, telling to run
// `command` ("track", "kmg") again. `stderr_bytes` is what the listing wrote
// to its error output before it was stopped (invalid UTF-8 replaced).
std::string listing_timed_out_message(long seconds, const std::string* stderr_bytes,
                                      std::string_view command = "track");

// Timings of one listing; the defaults are the ones the commands use, tests
// shorten them.
struct ListingTimings {
    std::chrono::milliseconds deadline{15000};           // the client and all it started are killed after this
    std::chrono::milliseconds output_after_kill{1000};   // reading goes on this long after a kill
    std::chrono::milliseconds output_after_exit{5000};   // a helper may hold the pipes this long after the exit
};

// Runs a listing command under the time-out (standard input from the null
// device, both outputs captured): the client leads a process group of its
// own, and at the deadline the whole group (a credential plugin waiting for
// a sign-in included) is killed. Leaves no thread, descriptor or process
// behind. The output returned always has a status. Errors: "Failed to run
// kubectl get pods" over the start error; the time-out message, telling to
// run `command` again.
Result<proc::TimedOutput> run_listing(const proc::Command& listing, const ListingTimings& timings,
                                      std::string_view command);

// Lists every pod of the cluster (`kubectl get pods -A …`) and keeps those a
// pattern matches, with the index of the first pattern that did, in the
// listing's order. Errors: "Failed to run kubectl get pods" over the start
// error (or an error of waiting on the child); the time-out message; the
// failure message; the decoder's error.
Result<std::vector<PodInfo>> find_matching_pods(const PodPatterns& patterns);
// The same with another listing command and other timings (for tests).
Result<std::vector<PodInfo>> find_matching_pods_with(const proc::Command& listing, const PodPatterns& patterns,
                                                     const ListingTimings& timings);

// The `--err-only` filter. `in_traceback` belongs to one run of a log stream
// and starts false; the call updates it. Returns whether the line is shown:
// a traceback (its header, indented frames, the line after them) or a line
// holding WARNING, ERROR, CRITICAL or FATAL in any case.
bool should_show_line(std::string_view line, bool& in_traceback);

}  // namespace kx::kube::track
