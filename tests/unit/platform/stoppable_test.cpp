/*
 * Tests StopRequest and run_captured_until. A request to stop ends a running child and reaps it,
 * and it stops a child that would otherwise start. The request stays set, and it wakes wait_for
 * early. A child that ignores SIGTERM is still ended within the test's time limit.
 */
#include "platform/stoppable.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

using kx::proc::Command;
using kx::proc::Input;
using kx::proc::StopRequest;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Creating a StopRequest returns a Result; the test records a failure and hands back the owned
// object.
std::unique_ptr<StopRequest> make_stop() {
    auto stop = StopRequest::create();
    EXPECT_TRUE(stop.has_value());
    return std::move(*stop);
}

std::filesystem::path temp_file(const char* name) {
    // The process id in the name keeps concurrent test processes from sharing the file.
    return std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(::getpid()));
}

TEST(RunCapturedUntil, WithoutAStopRunsToTheEnd) {
    auto stop = make_stop();
    auto run = kx::proc::run_captured_until(Command("sh", {"-c", "printf out; printf err >&2; exit 3"}),
                                            Input::Null, *stop);
    ASSERT_TRUE(run.has_value());
    // The outer Result is the run itself. The inner optional has a value only when the child ran
    // to its end without a stop.
    ASSERT_TRUE(run->has_value());
    EXPECT_EQ((*run)->out, "out");
    EXPECT_EQ((*run)->err, "err");
    EXPECT_EQ((*run)->status.code, 3);
}

TEST(RunCapturedUntil, AStopEndsTheChildAndReapsIt) {
    struct Case {
        const char* name;
        const char* script;
    };
    // The second child ignores SIGTERM and is killed after the grace.
    const Case cases[] = {
        {"ends on SIGTERM", "echo $$ > \"$0\"; exec sleep 30"},
        {"ignores SIGTERM", "trap '' TERM; echo $$ > \"$0\"; while :; do sleep 0.05; done"},
    };
    for (const auto& c : cases) {
        const auto pid_file = temp_file("kx-stoppable-pid");
        std::filesystem::remove(pid_file);
        auto stop = make_stop();
        std::thread stopper([&] {
            // The stopper waits until the pid file has content, so the stop arrives after the
            // child has started.
            while (!std::filesystem::exists(pid_file) || std::filesystem::file_size(pid_file) == 0)
                std::this_thread::sleep_for(10ms);
            stop->request();
        });
        const auto start = Clock::now();
        auto run = kx::proc::run_captured_until(Command("sh", {"-c", c.script, pid_file.string()}), Input::Null,
                                                *stop);
        stopper.join();
        ASSERT_TRUE(run.has_value()) << c.name;
        // A stopped run still succeeds, but its optional is empty.
        EXPECT_FALSE(run->has_value()) << c.name;
        EXPECT_LT(Clock::now() - start, 5s) << c.name;
        pid_t pid = 0;
        std::ifstream(pid_file) >> pid;
        ASSERT_GT(pid, 0) << c.name;
        errno = 0;
        // kill with signal 0 only checks that the process exists. ESRCH shows it has ended and
        // been reaped, since a zombie would still be found.
        EXPECT_EQ(::kill(pid, 0), -1) << c.name << ": still there, or a zombie";
        EXPECT_EQ(errno, ESRCH) << c.name;
        std::filesystem::remove(pid_file);
    }
}

TEST(RunCapturedUntil, AfterAStopNothingStarts) {
    const auto marker = temp_file("kx-stoppable-marker");
    std::filesystem::remove(marker);
    auto stop = make_stop();
    // The stop is requested before the call, so the touch command must never run and the marker
    // must not exist.
    stop->request();
    auto run = kx::proc::run_captured_until(Command("touch", {marker.string()}), Input::Null, *stop);
    ASSERT_TRUE(run.has_value());
    EXPECT_FALSE(run->has_value());
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(StopRequest, WaitForLastsItsDurationUnlessAStopComes) {
    auto stop = make_stop();
    auto start = Clock::now();
    // With no stop requested, wait_for returns false, and only after the full duration.
    EXPECT_FALSE(stop->wait_for(100ms));
    EXPECT_GE(Clock::now() - start, 100ms);

    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop->request();
    });
    start = Clock::now();
    // A stop from another thread makes even a very long wait return true after about 50 ms.
    EXPECT_TRUE(stop->wait_for(std::chrono::hours(24 * 400)));
    EXPECT_LT(Clock::now() - start, 5s);
    stopper.join();
    // A request stays in effect, so a later zero-length wait returns true at once.
    EXPECT_TRUE(stop->wait_for(0ms)) << "a stop stays requested";
}

}  // namespace
