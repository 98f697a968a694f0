/*
 * Checks CtrlCHandler against a SIGINT action installed by the PreviousAction fixture. Each raised
 * SIGINT runs the callback once, on a thread other than the raiser's, and never reaches the
 * earlier action. Destruction restores that action with its handler, flags and mask. A SIGINT
 * raised just before destruction still runs the callback, and a second install fails while a
 * handler exists. Calls counts callback runs under a mutex and lets the test thread block on a
 * condition variable until a given count is reached.
 */
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/signals.h"

namespace {

using kx::sig::CtrlCHandler;

// Records each callback run and the thread it ran on.
struct Calls {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    std::thread::id last_thread;

    // The lambda captures this, so a Calls must outlive any handler holding its callback; each
    // test declares its Calls before the handler, so the handler is destroyed first.
    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(mutex);
            ++count;
            last_thread = std::this_thread::get_id();
            changed.notify_all();
        };
    }
    bool wait_for(int n) {
        std::unique_lock lock(mutex);
        // The predicate form returns at once if the count was reached before waiting began; false
        // means fewer than n runs within five seconds.
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return count >= n; });
    }
};

// Only the previous action writes this counter, so a non-zero value shows that a SIGINT reached it
// rather than the CtrlCHandler.
volatile sig_atomic_t g_previous_handler_runs = 0;
extern "C" void previous_handler(int) { g_previous_handler_runs = g_previous_handler_runs + 1; }

// Installs a recognisable SIGINT action for the test and puts the default
// back afterwards.
class PreviousAction : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = previous_handler;
        sigemptyset(&action.sa_mask);
        // SIGUSR2 in the mask and SA_NODEFER are markers that the restore test reads back to tell
        // this exact action apart.
        sigaddset(&action.sa_mask, SIGUSR2);
        action.sa_flags = SA_NODEFER;
        ASSERT_EQ(::sigaction(SIGINT, &action, nullptr), 0);
        // Reset after installing so each test counts from zero.
        g_previous_handler_runs = 0;
    }
    // Puts back the default action, not whatever preceded SetUp.
    void TearDown() override { ::signal(SIGINT, SIG_DFL); }
};

TEST_F(PreviousAction, EachCtrlCRunsTheCallbackOnTheHandlersOwnThread) {
    Calls calls;
    auto handler = CtrlCHandler::install(calls.callback());
    ASSERT_TRUE(handler.has_value()) << handler.error().message();

    ASSERT_EQ(::raise(SIGINT), 0);
    // Waiting for the first run before raising again makes the count of two show that each raise
    // produced its own run.
    ASSERT_TRUE(calls.wait_for(1));
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(calls.wait_for(2));

    std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.count, 2);
    EXPECT_NE(calls.last_thread, std::this_thread::get_id());
    EXPECT_EQ(g_previous_handler_runs, 0);
}

TEST_F(PreviousAction, DestroyingTheHandlerPutsThePreviousActionBackExactly) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &before), 0);
    Calls calls;
    {
        auto handler = CtrlCHandler::install(calls.callback());
        ASSERT_TRUE(handler.has_value()) << handler.error().message();
        struct sigaction during {};
        ASSERT_EQ(::sigaction(SIGINT, nullptr, &during), 0);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, &previous_handler);
    // Only these three flag bits are compared, so other bits in the returned action cannot affect
    // the check.
    EXPECT_EQ(after.sa_flags & (SA_NODEFER | SA_RESTART | SA_SIGINFO), SA_NODEFER);
    EXPECT_TRUE(sigismember(&after.sa_mask, SIGUSR2));
    // SIGUSR1 being absent shows the mask came back as it was, not widened.
    EXPECT_FALSE(sigismember(&after.sa_mask, SIGUSR1));

    // raise runs the handler before returning, so the counter is already 1 on the next line.
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(g_previous_handler_runs, 1);
    std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.count, 0);
}

TEST_F(PreviousAction, ACtrlCJustBeforeDestructionIsStillHandled) {
    Calls calls;
    {
        auto handler = CtrlCHandler::install(calls.callback());
        ASSERT_TRUE(handler.has_value()) << handler.error().message();
        ASSERT_EQ(::raise(SIGINT), 0);  // the byte is in the pipe when raise returns
    }
    // There is no wait here: the count must already be 1 once the destructor has returned.
    std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.count, 1);
}

TEST_F(PreviousAction, OnlyOneHandlerAtATimeAndANewOneAfterTheFirstIsGone) {
    Calls first, second;
    {
        auto handler = CtrlCHandler::install(first.callback());
        ASSERT_TRUE(handler.has_value()) << handler.error().message();
        auto again = CtrlCHandler::install(second.callback());
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error().message(), "a Ctrl-C handler is already installed");
    }
    // With the first handler destroyed, a new install succeeds, and the SIGINT reaches only the
    // new callback.
    auto handler = CtrlCHandler::install(second.callback());
    ASSERT_TRUE(handler.has_value()) << handler.error().message();
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(second.wait_for(1));
    std::lock_guard lock(first.mutex);
    EXPECT_EQ(first.count, 0);
}

}  // namespace
