// find_matching_pods against small shell scripts standing in for the client.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "commands/kube/track/discovery.h"

namespace kx::kube::track {
namespace {

using namespace std::chrono_literals;

// Runs the body through sh -c, so each case controls the listing command's output, exit status and
// lingering children.
proc::Command script(const std::string& body) { return proc::Command("sh", {"-c", body}); }

// Sets a one-second deadline and half a second for each wait on output, so a hung command fails
// well inside the 2.5 s bound checked below.
ListingTimings short_timings() {
    ListingTimings t;
    t.deadline = 1000ms;
    t.output_after_kill = 500ms;
    t.output_after_exit = 500ms;
    return t;
}

TEST(FindMatchingPods, ReturnsTheMatchesOfASuccessfulListing) {
    // Only lines whose pod name matches a pattern come back, in listing order, each with the index
    // of the pattern it matched: web-1 gets 1, api-1 gets 0, and db is dropped.
    auto pods = find_matching_pods_with(script("printf 'a web-1\\nb api-1\\nc db\\n'"),
                                        compile_patterns({"api", "web"}), short_timings());
    ASSERT_TRUE(pods) << pods.error().message();
    EXPECT_EQ(*pods, (std::vector<PodInfo>{{"a", "web-1", 1}, {"b", "api-1", 0}}));
}

TEST(FindMatchingPods, ReportsEachWayTheListingCanFail) {
    // The time-out text reports the one-second deadline from short_timings as 1s.
    const std::string timed_out =
        "kubectl get pods timed out (1s). If your cluster requires authentication, run your auth command first "
        "(e.g. open the login URL in a browser or run the token command), then run track again.";
    struct Case {
        std::string name;
        proc::Command command;
        std::vector<std::string> chain;
    };
    // The last case checks that a background child still holding the pipes after a zero exit
    // neither delays nor spoils a successful result.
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
        // A helper holding the error pipe (a credential plugin) is ended with
        // the client, so what it said reaches the message.
        {"time-out with a helper holding the pipe", script("echo x >&2; sleep 30 & exec sleep 30"),
         {timed_out + "\n\nkubectl stderr:\nx\n"}},
        {"helper outliving a finished client", script("echo 'ns pod-1'; sleep 30 & exit 0"), {}},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        auto pods = find_matching_pods_with(c.command, compile_patterns({"pod"}), short_timings());
        const auto took = std::chrono::steady_clock::now() - start;
        // An empty chain marks a case that must succeed with ns/pod-1; the others compare the
        // whole error chain, the context message first and then its cause.
        if (c.chain.empty()) {
            ASSERT_TRUE(pods) << c.name << ": " << pods.error().message();
            EXPECT_EQ(*pods, (std::vector<PodInfo>{{"ns", "pod-1", 0}})) << c.name;
        } else {
            ASSERT_FALSE(pods) << c.name;
            EXPECT_EQ(pods.error().chain(), c.chain) << c.name;
        }
        // Every case must end in time, including the ones that hang, which shows the client and
        // its helpers are killed rather than waited out.
        EXPECT_LT(took, 2500ms) << c.name;
    }
}

// Counts directory entries; used on /proc/self/task and /proc/self/fd to count this process's
// threads and open descriptors.
std::size_t entries(const char* dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

// Looks at the state letter two characters after the last closing parenthesis, because the command
// name inside the parentheses may itself contain spaces or parentheses; a missing file gives
// false, and so does state Z, a zombie.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto paren = text.rfind(')');
    return paren != std::string::npos && text.size() > paren + 2 && text[paren + 2] != 'Z';
}

// An expired session makes every re-discovery hang on a sign-in: each one
// must end the client and its plugin and keep no thread or descriptor.
TEST(FindMatchingPods, RepeatedTimeOutsLeaveNothingBehind) {
    const auto dir = std::filesystem::temp_directory_path() / ("kx-listing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string pids = (dir / "pids").string();
    auto timings = short_timings();
    timings.deadline = 1000ms;  // room for the shell to start and speak on a loaded machine
    const auto threads_before = entries("/proc/self/task");
    const auto fds_before = entries("/proc/self/fd");
    for (int i = 0; i < 5; ++i) {
        // The outer shell starts an inner sh in the background that records its pid, prints the
        // sign-in prompt to stderr and sleeps, then records its own pid and becomes sleep, so each
        // round leaves two processes that must be ended.
        auto pods = find_matching_pods_with(
            script("sh -c 'echo $$ >> " + pids + "; echo \"Please visit the following URL\" >&2; exec sleep 60' &"
                   " echo $$ >> " + pids + "; exec sleep 60"),
            compile_patterns({"pod"}), timings);
        ASSERT_FALSE(pods);
        EXPECT_NE(pods.error().message().find("kubectl stderr:\nPlease visit the following URL\n"), std::string::npos)
            << pods.error().message();
    }
    // Equal counts after five rounds mean no reader thread or pipe descriptor outlives a time-out.
    EXPECT_EQ(entries("/proc/self/task"), threads_before);
    EXPECT_EQ(entries("/proc/self/fd"), fds_before);
    std::ifstream in(pids);
    std::vector<pid_t> started;
    for (pid_t pid; in >> pid;) started.push_back(pid);
    // Two pids per round over five rounds.
    EXPECT_EQ(started.size(), 10u);
    std::this_thread::sleep_for(100ms);  // a killed orphan is reaped by init
    // After the pause, no process from any round may still be running; a zombie counts as ended.
    for (pid_t pid : started) EXPECT_FALSE(running(pid)) << pid;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kx::kube::track
