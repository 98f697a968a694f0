#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/shutdown.h"
#include "platform/signals.h"

namespace {

using namespace kx;

// Gone, or a zombie that only its new parent still has to reap.
bool gone(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto paren = text.rfind(')');
    return paren != std::string::npos && text.compare(paren, 3, ") Z") == 0;
}

bool wait_gone(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        if (gone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Starts `sh -c SCRIPT` (stdout piped) and returns it with the first line
// it prints, read as a pid.
std::pair<proc::Child, pid_t> start_reporting(const std::string& script, bool own_group) {
    proc::Command cmd("sh", {"-c", script});
    cmd.own_process_group = own_group;
    auto child = proc::spawn(cmd, proc::Input::Null, proc::Sink::Pipe, proc::Sink::Null);
    if (!child) return {proc::Child(), -1};
    std::string line;
    char c;
    while (::read(child->stdout_fd(), &c, 1) == 1 && c != '\n') line += c;
    return {std::move(*child), line.empty() ? -1 : static_cast<pid_t>(std::stol(line))};
}

struct Ended {
    int wstatus = 0;
    pid_t watched = -1;  // the process the helper reported
};

// Runs `body` in a forked helper process that sets things up, reports a pid
// through the pipe and then blocks; sends the helper `sig` and reaps it.
Ended run_helper(const std::function<pid_t()>& body, int sig) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t helper = ::fork();
    if (helper == 0) {
        ::close(fds[0]);
        const pid_t watched = body();
        (void)!::write(fds[1], &watched, sizeof watched);
        // Blocked in waitpid on the sleeper, as a foreground run is.
        for (;;) ::pause();
    }
    ::close(fds[1]);
    Ended ended;
    EXPECT_EQ(::read(fds[0], &ended.watched, sizeof ended.watched), static_cast<ssize_t>(sizeof ended.watched));
    ::close(fds[0]);
    ::kill(helper, sig);
    EXPECT_EQ(::waitpid(helper, &ended.wstatus, 0), helper);
    return ended;
}

// A helper that installs the handlers, starts a sleeper and waits for it on
// another thread while the main thread pauses (the handler may run on either).
pid_t sleeper_under_handlers() {
    static auto handlers = shutdown::Handlers::install();
    if (!handlers) ::_exit(90);
    auto started = proc::spawn(proc::Command("sleep", {"600"}), proc::Input::Null, proc::Sink::Null, proc::Sink::Null);
    if (!started) ::_exit(91);
    static proc::Child child = std::move(*started);
    std::thread([] { (void)child.wait(); }).detach();
    return child.pid();
}

TEST(Shutdown, EachSignalEndsTheChildrenAndThenTheProcessWithItsUsualStatus) {
    struct Case {
        int sig;
        bool signaled;
        int status;  // the signal, or the exit code
    };
    for (const Case& c : {Case{SIGTERM, true, SIGTERM}, Case{SIGHUP, true, SIGHUP}, Case{SIGINT, false, 130}}) {
        SCOPED_TRACE(c.sig);
        const Ended ended = run_helper(sleeper_under_handlers, c.sig);
        ASSERT_GT(ended.watched, 0);
        if (c.signaled) {
            ASSERT_TRUE(WIFSIGNALED(ended.wstatus));
            EXPECT_EQ(WTERMSIG(ended.wstatus), c.status);
        } else {
            ASSERT_TRUE(WIFEXITED(ended.wstatus));
            EXPECT_EQ(WEXITSTATUS(ended.wstatus), c.status);
        }
        // The helper reaped it before it ended: not even a zombie is left.
        EXPECT_TRUE(gone(ended.watched));
    }
}

TEST(Shutdown, AChildThatIgnoresSigtermIsKilledAfterTheGrace) {
    const auto started = std::chrono::steady_clock::now();
    const Ended ended = run_helper(
        [] {
            static auto handlers = shutdown::Handlers::install();
            static auto child = start_reporting("trap '' TERM; echo $$; while :; do sleep 0.05; done", false);
            return child.second;
        },
        SIGTERM);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(WIFSIGNALED(ended.wstatus) && WTERMSIG(ended.wstatus) == SIGTERM);
    EXPECT_TRUE(gone(ended.watched));
    EXPECT_GE(took, std::chrono::milliseconds(shutdown::GRACE_MS));
}

TEST(Shutdown, AnOwnProcessGroupIsEndedWhole) {
    // The grandchild is reported; the shell that started it is the registered child.
    const Ended ended = run_helper(
        [] {
            static auto handlers = shutdown::Handlers::install();
            static auto child = start_reporting("sleep 600 & echo $!; wait", true);
            return child.second;
        },
        SIGTERM);
    ASSERT_GT(ended.watched, 0);
    EXPECT_TRUE(wait_gone(ended.watched));
}

TEST(Shutdown, ExitNowFromTheCtrlCThreadEndsTheChildrenFirst) {
    const Ended ended = run_helper(
        [] {
            const pid_t pid = sleeper_under_handlers();
            static auto ctrl_c = sig::CtrlCHandler::install([] { sig::exit_now(0); });
            if (!ctrl_c) ::_exit(92);
            return pid;
        },
        SIGINT);
    ASSERT_TRUE(WIFEXITED(ended.wstatus));
    EXPECT_EQ(WEXITSTATUS(ended.wstatus), 0);
    EXPECT_TRUE(gone(ended.watched));
}

TEST(Shutdown, AnIgnoredSignalStaysIgnored) {
    const Ended ended = run_helper(
        [] {
            ::signal(SIGHUP, SIG_IGN);
            const pid_t pid = sleeper_under_handlers();
            ::raise(SIGHUP);  // nothing happens
            return pid;
        },
        SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(ended.wstatus) && WTERMSIG(ended.wstatus) == SIGTERM);
    EXPECT_TRUE(gone(ended.watched));
}

volatile sig_atomic_t g_earlier_runs = 0;
extern "C" void earlier_handler(int) { g_earlier_runs = g_earlier_runs + 1; }

TEST(Shutdown, TheEarlierActionsAreBackAfterwardsAndChildrenAreRegisteredWhileTheyRun) {
    struct sigaction mine {};
    mine.sa_handler = earlier_handler;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(::sigaction(SIGINT, &mine, nullptr), 0);
    {
        auto handlers = shutdown::Handlers::install();
        ASSERT_TRUE(handlers.has_value()) << handlers.error().message();
        EXPECT_FALSE(shutdown::Handlers::install().has_value());
        struct sigaction now {};
        ::sigaction(SIGINT, nullptr, &now);
        EXPECT_NE(now.sa_handler, earlier_handler);

        auto child = proc::spawn(proc::Command("sleep", {"600"}), proc::Input::Null, proc::Sink::Null,
                                 proc::Sink::Null);
        ASSERT_TRUE(child.has_value());
        EXPECT_EQ(shutdown::registered_children(), 1);
        child->kill();
        ASSERT_TRUE(child->wait().has_value());
        EXPECT_EQ(shutdown::registered_children(), 0);
    }
    struct sigaction after {};
    ::sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, earlier_handler);
    ::signal(SIGINT, SIG_DFL);
}

TEST(Shutdown, KillingAChildThatLeadsItsGroupEndsTheGroup) {
    auto [child, grandchild] = start_reporting("sleep 600 & echo $!; wait", true);
    ASSERT_GT(grandchild, 0);
    child.kill();
    ASSERT_TRUE(child.wait().has_value());
    EXPECT_TRUE(wait_gone(grandchild));
}

}  // namespace
