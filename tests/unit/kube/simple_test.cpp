/*
 * Drives the simple track mode, which follows every matched pod's log client at once and writes
 * all their lines to one output, putting a header with the pod's name before any run of lines from
 * a different pod. The first tests check the helpers: header_before against an OutputState,
 * pod_colour per pattern index, the follow-failure message and append_for_terminal's filtering of
 * escape sequences. Harness then runs run_with on its own thread with injected services for the
 * log command, discovery and both writers, sharing a Shared object whose flag stops the run and
 * whose followed set names the pods still being followed.
 */
#include "commands/kube/track/simple.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kx::kube::track::simple {
namespace {

using namespace std::chrono_literals;

// The separator line drawn above and below the pod name in every header.
const std::string SEP = "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━";

TEST(SimpleOutput, WritesAHeaderWhenTheOutputSwitchesPods) {
    struct Write {
        std::string key;
        std::size_t pattern_index;
        std::string header;
    };
    struct Case {
        std::string name;
        bool use_colour;
        std::vector<Write> writes;
    };
    // A plain header is a blank line, the separator, a space and the pod key, then the separator
    // again; with colour each of those three lines is wrapped in the pod colour, bold and a reset.
    const std::string plain_a = "\n" + SEP + "\n ns/a\n" + SEP + "\n";
    const std::string plain_b = "\n" + SEP + "\n ns/b\n" + SEP + "\n";
    auto coloured = [](const std::string& colour, const std::string& key) {
        const std::string on = colour + "\x1b[1m";
        return "\n" + on + SEP + "\x1b[0m\n" + on + " " + key + "\x1b[0m\n" + on + SEP + "\x1b[0m\n";
    };
    // Index 8 gets the same cyan as index 0, while 2 and 7 get different magentas.
    const std::vector<Case> cases = {
        {"plain: the first write gets a header, the same pod goes on without one",
         false,
         {{"ns/a", 0, plain_a}, {"ns/a", 0, ""}, {"ns/b", 1, plain_b}, {"ns/a", 0, plain_a}}},
        {"colour: patterns 0 and 8 share cyan, 2 is magenta, 7 bright magenta",
         true,
         {{"ns/a", 0, coloured("\x1b[36m", "ns/a")},
          {"ns/b", 8, coloured("\x1b[36m", "ns/b")},
          {"ns/b", 8, ""},
          {"ns/c", 2, coloured("\x1b[35m", "ns/c")},
          {"ns/d", 7, coloured("\x1b[95m", "ns/d")}}},
    };
    for (const auto& c : cases) {
        // OutputState starts with no current pod, so the first write always gets a header;
        // header_before returns nothing while the key stays the same and a new header whenever it
        // changes, even back to a pod seen before.
        OutputState state{"", c.use_colour};
        for (const auto& w : c.writes)
            EXPECT_EQ(header_before(state, w.key, pod_colour(w.pattern_index)), w.header) << c.name << " " << w.key;
    }
}

TEST(SimpleOutput, StartFailureMessageIsAlwaysColoured) {
    // The message carries red bold escapes even though no colour setting is passed, and it ends
    // with a blank line.
    EXPECT_EQ(follow_failed_message("ns/a", "No such file or directory (os error 2)"),
              "\n\x1b[31m\x1b[1m[error]\x1b[0m Failed to follow logs for ns/a: No such file or directory (os error "
              "2)\n\n");
}

TEST(SimpleOutput, OnATerminalPodTextKeepsItsColoursAndNothingElse) {
    struct Case {
        const char* name;
        std::string line, shown;
    };
    // Only colour sequences survive, with a reset appended after them; title and clipboard
    // sequences, cursor moves, screen clearing, terminal queries and control characters such as
    // carriage return, bell and delete are all removed.
    const std::vector<Case> cases = {
        {"plain text", "plain text", "plain text"},
        {"colours kept, then reset", "\x1b[31mred\x1b[0m", "\x1b[31mred\x1b[0m\x1b[0m"},
        {"a title", "\x1b]0;owned\x07" "after", "after"},
        {"the clipboard", "\x1b]52;c;b3duZWQ=\x07", ""},
        {"cursor moves and clearing", "x\x1b[2Jy\x1b[Hz", "xyz"},
        {"a query answered into the input", "\x1b[6n\x1b[c?", "?"},
        {"control characters", "a\rb\x07" "c\x7f", "abc"},
    };
    for (const auto& c : cases) {
        std::string out = "kept:";
        append_for_terminal(out, c.line);
        EXPECT_EQ(out, "kept:" + c.shown) << c.name;
    }
    OutputState state{"", true};
    // The same filtering applies to the pod key inside a header.
    EXPECT_EQ(header_before(state, "ns/\x1b]0;t\x07" "evil", "\x1b[36m"),
              "\n\x1b[36m\x1b[1m" + SEP + "\x1b[0m\n\x1b[36m\x1b[1m ns/evil\x1b[0m\n\x1b[36m\x1b[1m" + SEP + "\x1b[0m\n");
}

// A run of the mode against shell scripts, with the output kept in memory.
class Harness {
public:
    // Short restart and re-discovery delays keep runs quick. Every service locks the harness
    // mutex, so tests read out, err, listings and scripts under that mutex; log_command runs the
    // pod's script, throwing through map::at for an unknown name, discover returns later_pods, and
    // write_out appends, reports a closed output by returning false, or fails with an error.
    Harness() : shared(std::make_shared<Shared>()) {
        auto& s = shared->services;
        s.restart_delay = 100ms;
        s.rediscovery_interval = 50ms;
        s.log_command = [this](const PodInfo& pod) {
            std::lock_guard lock(mutex);
            return proc::Command("sh", {"-c", scripts.at(pod.name)});
        };
        s.discover = [this](const PodPatterns&) -> Result<std::vector<PodInfo>> {
            std::lock_guard lock(mutex);
            ++listings;
            return later_pods;
        };
        s.write_out = [this](std::string_view bytes) -> Result<bool> {
            std::lock_guard lock(mutex);
            if (out_closed) return false;
            if (out_error) return fail(Error("Broken device (os error 5)"));
            out.append(bytes);
            return true;
        };
        s.write_err = [this](std::string_view bytes) {
            std::lock_guard lock(mutex);
            err.append(bytes);
        };
    }

    // The followers use this object's services: let them end first.
    ~Harness() { (void)followers_gone(); }

    // Runs the mode on its own thread; returns its result once it ends.
    void start(std::vector<PodInfo> pods) {
        // run_with gets the initial pods and an empty second argument, and its Status is stored in
        // result for finish to return after the join.
        runner = std::thread([this, pods = std::move(pods)] { result = run_with(pods, {}, shared); });
    }
    Status finish() {
        runner.join();
        return result;
    }

    // Polls done every 10 ms while holding the harness mutex, so done may read harness fields
    // directly; it gives false once the limit passes.
    bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(mutex);
                if (done()) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Waits up to five seconds for the followed set to empty, taking followed_mutex while the
    // harness mutex is held.
    bool followers_gone() {
        return wait_for([this] {
            std::lock_guard lock(shared->followed_mutex);
            return shared->followed.empty();
        });
    }

    std::shared_ptr<Shared> shared;
    std::mutex mutex;
    std::map<std::string, std::string> scripts;
    std::vector<PodInfo> later_pods;
    int listings = 0;
    bool out_closed = false;
    bool out_error = false;
    std::string out;
    std::string err;
    std::thread runner;
    Status result;
};

// Counts non-overlapping occurrences, resuming each search just past the previous match.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(SimpleMode, FollowsPodsThroughRestartsAndPicksUpPodsFoundLater) {
    Harness h;
    // a prints two lines and exits, so it is restarted after every restart delay; b prints once
    // and sleeps; c is found only by re-discovery, which lists a and c but not b.
    h.scripts = {{"a", "printf 'a1\\na2\\n'"}, {"b", "printf 'b1\\n'; exec sleep 2"}, {"c", "echo c1"}};
    h.later_pods = {{"ns", "a", 0}, {"ns", "c", 1}};
    h.start({{"ns", "a", 0}, {"ns", "b", 0}});

    // "a" ends at once and is started again; "c" appears at a re-discovery.
    ASSERT_TRUE(h.wait_for([&] { return count(h.out, "a1\na2\n") >= 3 && count(h.out, "c1\n") >= 1; }))
        << h.out;
    // Stopping the flag ends run_with while b's client may still be sleeping.
    h.shared->flag.stop();
    EXPECT_TRUE(h.finish());
    EXPECT_TRUE(h.followers_gone());  // "b" leaves once its silent client ends
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(count(h.out, "b1\n"), 1u);
    EXPECT_EQ(count(h.out, " ns/c\n"), count(h.out, "c1\n"));  // every block of c under its header
    // Nothing reached the error writer, so no restart or re-discovery was reported as a failure.
    EXPECT_EQ(h.err, "");
}

TEST(SimpleMode, EightBusyPodsInterleaveOnlyWholeBlocksUnderTheirOwnHeaders) {
    constexpr int PODS = 8;
    constexpr int LINES = 3000;
    Harness h;
    std::vector<PodInfo> pods;
    for (int p = 0; p < PODS; ++p) {
        const std::string name = "p" + std::to_string(p);
        // Each pod prints 3000 numbered lines as fast as it can, then stays up for a second before
        // it is restarted.
        h.scripts[name] = "seq -f '" + name + " line %g' " + std::to_string(LINES) + "; exec sleep 1";
        pods.push_back({"ns", name, static_cast<std::size_t>(p)});
    }
    // Keeping every pod in the listing makes re-discovery never drop one while its output is being
    // read.
    h.later_pods = pods;  // every re-discovery finds them all again
    h.start(pods);
    ASSERT_TRUE(h.wait_for([&] { return count(h.out, " line " + std::to_string(LINES) + "\n") >= PODS; }));
    h.shared->flag.stop();
    EXPECT_TRUE(h.finish());
    EXPECT_TRUE(h.followers_gone());

    // Walk the output: every line belongs to the pod of the header above it,
    // and each pod's lines come in order.
    std::lock_guard lock(h.mutex);
    std::map<std::string, int> next_line;
    std::string current;
    std::size_t at = 0;
    const std::string head = "\n" + SEP + "\n ";
    while (at < h.out.size()) {
        // A header is recognised by its blank line, separator and space; the key runs to the next
        // line feed, the closing separator must follow it, and parsing then resumes after that
        // separator.
        if (h.out.compare(at, head.size(), head) == 0) {
            const std::size_t key_end = h.out.find('\n', at + head.size());
            current = h.out.substr(at + head.size(), key_end - at - head.size());
            ASSERT_EQ(h.out.compare(key_end + 1, SEP.size() + 1, SEP + "\n"), 0);
            at = key_end + 1 + SEP.size() + 1;
            continue;
        }
        const std::size_t end = h.out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = h.out.substr(at, end - at);
        at = end + 1;
        const std::string pod = line.substr(0, line.find(' '));
        ASSERT_EQ("ns/" + pod, current) << line;
        // The line number is the last space-separated field that seq writes.
        const int n = std::stoi(line.substr(line.rfind(' ') + 1));
        if (next_line[pod] < LINES) {  // the first run, before any restart
            EXPECT_EQ(n, next_line[pod] + 1) << line;
            next_line[pod] = n;
        }
    }
    // Every pod must have reached its last line, in order, under its own headers.
    ASSERT_EQ(next_line.size(), static_cast<std::size_t>(PODS));
    for (const auto& [pod, last] : next_line) EXPECT_EQ(last, LINES) << pod;
}

TEST(SimpleMode, ErrOnlyHidesPlainLinesAndTheirHeaders) {
    Harness h;
    // With err_only, quiet's lines and its header never appear, and of loud's lines only ERROR:
    // boom is shown, under loud's header.
    h.shared->err_only = true;
    h.scripts = {{"quiet", "printf 'all good\\nstill fine\\n'"},
                 {"loud", "printf 'fine\\nERROR: boom\\n'; exec sleep 1"}};
    h.start({{"ns", "quiet", 0}, {"ns", "loud", 1}});
    ASSERT_TRUE(h.wait_for([&] { return !h.out.empty(); }));
    // A pause after the first output gives any wrongly shown line time to arrive before the check.
    std::this_thread::sleep_for(200ms);
    h.shared->flag.stop();
    EXPECT_TRUE(h.finish());
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.out, "\n" + SEP + "\n ns/loud\n" + SEP + "\nERROR: boom\n");
}

TEST(SimpleMode, AClientThatCannotStartIsReportedAndRetriedByRediscovery) {
    Harness h;
    // Every start fails, and re-discovery keeps listing the pod, so the failure message is written
    // again after each listing.
    h.shared->services.log_command = [](const PodInfo&) { return proc::Command("kx-no-such-kubectl-here"); };
    h.later_pods = {{"ns", "gone", 0}};
    h.start({{"ns", "gone", 0}});
    const std::string message =
        "\n\x1b[31m\x1b[1m[error]\x1b[0m Failed to follow logs for ns/gone: No such file or directory (os error 2)\n\n";
    ASSERT_TRUE(h.wait_for([&] { return count(h.err, message) >= 2; })) << h.err;
    h.shared->flag.stop();
    EXPECT_TRUE(h.finish());
    std::lock_guard lock(h.mutex);
    // With at least two copies seen, a total size that is a whole multiple of the message size
    // excludes truncated copies or extra text of another length.
    EXPECT_EQ(h.err.size() % message.size(), 0u) << h.err;
}

TEST(SimpleMode, APodThatNoLongerExistsIsNotAskedForUntilItIsListedAgain) {
    // A file outside the harness counts how many times the deleted pod's first script ran.
    const std::string runs = ::testing::TempDir() + "kx-simple-gone-runs";
    // Clears any count left by an earlier run.
    std::remove(runs.c_str());
    Harness h;
    const std::string count_run = "echo x >> '" + runs + "'; ";
    h.scripts = {
        // The client says the pod is gone.
        {"deleted", count_run + "echo 'Error from server (NotFound): pods \"deleted\" not found' >&2; exit 1"},
        // Still there but left out of the listing: its run ends by itself.
        {"unlisted", "echo unlisted-run"},
        // Any other failure is retried.
        {"flaky", "echo 'error: connection refused' >&2; exit 1"},
    };
    h.later_pods = {{"ns", "flaky", 0}};
    h.start({{"ns", "deleted", 0}, {"ns", "unlisted", 0}, {"ns", "flaky", 0}});
    std::this_thread::sleep_for(800ms);  // several restart delays and listings
    {
        std::lock_guard lock(h.shared->followed_mutex);
        // Only flaky is still followed: deleted stopped on the NotFound notice, and unlisted was
        // dropped because the listing left it out.
        EXPECT_EQ(h.shared->followed, (std::set<std::string>{"ns/flaky"}));
    }
    {
        std::lock_guard lock(h.mutex);
        EXPECT_EQ(count(h.out, "unlisted-run\n"), 1u) << h.out;  // the listing came before its restart
        // Neither the NotFound exit nor flaky's repeated failures wrote to the error output.
        EXPECT_EQ(h.err, "");
        // The pod comes back (a StatefulSet's): followed again.
        h.scripts["deleted"] = "echo back; exec sleep 5";
        // Listing the pod again is what brings it back; the script is swapped first, under the
        // same mutex, so the new run prints back.
        h.later_pods.push_back({"ns", "deleted", 0});
    }
    EXPECT_TRUE(h.wait_for([&] { return count(h.out, "back\n") == 1; }));
    h.shared->flag.stop();
    EXPECT_TRUE(h.finish());
    std::ifstream counted(runs);
    // The first script ran only once: NotFound stopped its restarts until the listing named the
    // pod again, and the new script does not write to the count file.
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(counted), std::istreambuf_iterator<char>(), '\n'), 1);
}

TEST(SimpleMode, EndsWhenStandardOutputGoesAway) {
    struct Case {
        std::string name;
        bool closed;
        bool error;
        std::vector<std::string> chain;
    };
    // A closed output ends the run with success, while a write error is returned wrapped in a
    // message about standard output.
    const std::vector<Case> cases = {
        {"closed pipe ends quietly", true, false, {}},
        {"other write error is returned", false, true,
         {"Failed to write logs to standard output", "Broken device (os error 5)"}},
    };
    for (const auto& c : cases) {
        Harness h;
        h.out_closed = c.closed;
        h.out_error = c.error;
        // "b" prints nothing: only ending its client ends its follower.
        h.scripts = {{"a", "while :; do echo tick; sleep 0.01; done"}, {"b", "exec sleep 30"}};
        h.start({{"ns", "a", 0}, {"ns", "b", 0}});
        const auto start = std::chrono::steady_clock::now();
        const Status result = h.finish();  // no Ctrl-C: the mode ends by itself
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.name;
        // The followed set must empty within two seconds after the mode returns, which needs b's
        // sleeping client to be killed rather than waited for.
        EXPECT_TRUE(h.wait_for([&] {
            std::lock_guard lock(h.shared->followed_mutex);
            return h.shared->followed.empty();
        }, 2000ms)) << c.name << ": a client outlived the mode";
        if (c.chain.empty())
            EXPECT_TRUE(result) << c.name;
        else
            EXPECT_EQ(result.error().chain(), c.chain) << c.name;
        // The mode stops the shared flag itself when its output goes away.
        EXPECT_FALSE(h.shared->flag.running()) << c.name;
        EXPECT_TRUE(h.followers_gone()) << c.name;
    }
}

}  // namespace
}  // namespace kx::kube::track::simple
