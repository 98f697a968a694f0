// find_matching_pods against small shell scripts standing in for the client.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/kube/track/discovery.h"

namespace kx::kube::track {
namespace {

using namespace std::chrono_literals;

proc::Command script(const std::string& body) { return proc::Command("sh", {"-c", body}); }

ListingTimings short_timings() {
    ListingTimings t;
    t.deadline = 1000ms;
    t.poll = 20ms;
    t.output_after_kill = 500ms;
    t.output_after_exit = 2000ms;
    return t;
}

TEST(FindMatchingPods, ReturnsTheMatchesOfASuccessfulListing) {
    auto pods = find_matching_pods_with(script("printf 'a web-1\\nb api-1\\nc db\\n'"),
                                        compile_patterns({"api", "web"}), short_timings());
    ASSERT_TRUE(pods) << pods.error().message();
    EXPECT_EQ(*pods, (std::vector<PodInfo>{{"a", "web-1", 1}, {"b", "api-1", 0}}));
}

TEST(FindMatchingPods, ReportsEachWayTheListingCanFail) {
    const std::string timed_out =
        "kubectl get pods timed out (1s). If your cluster requires authentication, run your auth command first "
        "(e.g. open the login URL in a browser or run the token command), then run track again.";
    struct Case {
        std::string name;
        proc::Command command;
        std::vector<std::string> chain;
    };
    const std::vector<Case> cases = {
        {"cannot start",
         proc::Command("kx-no-such-kubectl-here"),
         {"Failed to run kubectl get pods", "No such file or directory (os error 2)"}},
        {"non-zero exit with error output",
         script("echo 'error: You must be logged in to the server (Unauthorized)' >&2; echo 'ns pod'; exit 1"),
         {"kubectl get pods failed.\n\nkubectl stderr:\nerror: You must be logged in to the server "
          "(Unauthorized)\n"}},
        {"invalid UTF-8 listing", script("printf 'ns pod-\\377\\n'"), {"invalid utf-8 sequence of 1 bytes from index 7"}},
        {"time-out keeps what the client said", script("echo 'open https://login' >&2; exec sleep 30"),
         {timed_out + "\n\nkubectl stderr:\nopen https://login\n"}},
        // A helper that outlives the client keeps the error pipe open, so the
        // output never arrives in time and the message goes without it.
        {"time-out with the pipe held open", script("echo x >&2; sleep 3 & exec sleep 30"), {timed_out}},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        auto pods = find_matching_pods_with(c.command, compile_patterns({"pod"}), short_timings());
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(pods) << c.name;
        EXPECT_EQ(pods.error().chain(), c.chain) << c.name;
        EXPECT_LT(took, 2500ms) << c.name;
    }
}

}  // namespace
}  // namespace kx::kube::track
