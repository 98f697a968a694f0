/*
 * Tests starting child processes and reading their results. It checks how wait statuses read as
 * text, how run_captured collects both output streams, and what standard input and working
 * directory the child gets. It also covers spawn with polling, killing and reaping, including when
 * a Child is dropped or overwritten. Finally it covers a foreground run that shares this process's
 * output, and telling a terminal from a pipe.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/terminal.h"

using kx::proc::Command;
using kx::proc::ExitStatus;
using kx::proc::Input;
using kx::proc::Sink;

namespace {

// The script goes to sh -c as a single argument.
Command sh(const std::string& script) { return Command("sh", {"-c", script}); }

TEST(ExitStatusText, ReadsAsTheUserSeesIt) {
    struct Case {
        int wait_status;
        std::string text;
        bool success;
    };
    // Raw wait statuses: an exit code sits in bits 8 to 15, and a signal number sits alone in the
    // low bits. 0x80 marks a core dump, which adds "(core dumped)".
    const Case cases[] = {
        {0, "exit status: 0", true},
        {1 << 8, "exit status: 1", false},
        {255 << 8, "exit status: 255", false},
        {SIGKILL, "signal: 9 (SIGKILL)", false},
        {SIGTERM, "signal: 15 (SIGTERM)", false},
        {SIGABRT | 0x80, "signal: 6 (SIGABRT) (core dumped)", false},
    };
    for (const auto& c : cases) {
        auto status = ExitStatus::from_wait_status(c.wait_status);
        EXPECT_EQ(status.to_string(), c.text);
        EXPECT_EQ(status.success(), c.success) << c.text;
    }
}

TEST(RunCaptured, CollectsBothStreamsAndTheStatus) {
    auto out = kx::proc::run_captured(sh("printf out; printf err >&2; exit 3"));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->out, "out");
    EXPECT_EQ(out->err, "err");
    EXPECT_EQ(out->status.to_string(), "exit status: 3");
}

TEST(RunCaptured, ChattyChildOnBothStreamsDoesNotDeadlock) {
    // Far more than a pipe holds on each stream, interleaved.
    auto out = kx::proc::run_captured(
        sh("for i in 1 2 3 4; do head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; done"));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->out.size(), 1200000u);
    EXPECT_EQ(out->err.size(), 1200000u);
    EXPECT_TRUE(out->status.success());
}

TEST(RunCaptured, ArgumentsAreNeverSeenByAShell) {
    // The arguments reach printf as given, with no shell involved. "%s|" is reused for each
    // argument, so the command text, the space and the semicolon come back as written.
    auto out = kx::proc::run_captured(Command("printf", {"%s|", "$(echo hi)", "a b", ";ls"}));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->out, "$(echo hi)|a b|;ls|");
}

TEST(RunCaptured, StandardInputChoices) {
    // Input::Empty makes cat see the end of input at once. Input::Null attaches /dev/null, which
    // the script reads back from the child's fd 0 link under /proc.
    auto empty = kx::proc::run_captured(Command("cat"), Input::Empty);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->out, "");
    auto null = kx::proc::run_captured(sh("readlink /proc/self/fd/0"), Input::Null);
    ASSERT_TRUE(null.has_value());
    EXPECT_EQ(null->out, "/dev/null\n");
}

TEST(RunCaptured, StartErrorCarriesTheOperatingSystemMessage) {
    // A failed start gives the ENOENT message as the error, not an exit status.
    auto out = kx::proc::run_captured(Command("kestrix-no-such-program-xyz"));
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message(), "No such file or directory (os error 2)");
}

TEST(RunCaptured, RunsInTheGivenDirectory) {
    Command cmd("pwd");
    // cwd sets the child's working directory.
    cmd.cwd = "/tmp";
    auto out = kx::proc::run_captured(cmd);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->out, "/tmp\n");
}

TEST(Spawn, ChildGetsDefaultSignalsEvenWhenWeIgnoreThem) {
    // An interpreter ignores SIGPIPE; a child that inherited that would loop
    // on a closed pipe instead of ending.
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    // The parent ignores SIGPIPE. The shell then sends SIGPIPE to itself. If it had inherited the
    // ignore, it would reach exit 0. Status 13 shows the default action was restored.
    sigaction(SIGPIPE, &ignore, &old);
    auto out = kx::proc::run_captured(sh("kill -PIPE $$; exit 0"));
    sigaction(SIGPIPE, &old, nullptr);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->status.to_string(), "signal: 13 (SIGPIPE)");
}

TEST(Spawn, PollKillAndReap) {
    auto child = kx::proc::spawn(Command("sleep", {"10"}), Input::Null, Sink::Null, Sink::Null);
    ASSERT_TRUE(child.has_value());
    // try_wait returns a Result holding an optional. An empty optional means the child is still
    // running.
    auto running = child->try_wait();
    ASSERT_TRUE(running.has_value());
    EXPECT_FALSE(running->has_value());
    const auto start = std::chrono::steady_clock::now();
    child->kill();
    auto status = child->wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->to_string(), "signal: 9 (SIGKILL)");
    // The kill has to end sleep long before its 10 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Once the child is reaped, kill does nothing, and wait returns the same status again.
    child->kill();  // after the end: harmless
    EXPECT_EQ(child->wait()->to_string(), "signal: 9 (SIGKILL)");
}

TEST(Spawn, DroppedChildIsKilledAndReaped) {
    pid_t pid;
    {
        // Leaving the scope destroys the Child, even though its stdout pipe is open. waitpid then
        // failing with ECHILD shows the destructor killed and reaped the process.
        auto child = kx::proc::spawn(Command("sleep", {"10"}), Input::Null, Sink::Pipe, Sink::Null);
        ASSERT_TRUE(child.has_value());
        pid = child->pid();
    }
    // Reaped already: waitpid finds no such child.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(Spawn, AssigningOverARunningChildKillsAndReapsIt) {
    auto first = kx::proc::spawn(Command("sleep", {"10"}), Input::Null, Sink::Null, Sink::Null);
    auto second = kx::proc::spawn(Command("true"), Input::Null, Sink::Null, Sink::Null);
    ASSERT_TRUE(first.has_value() && second.has_value());
    const pid_t old_pid = first->pid();
    *first = std::move(*second);
    EXPECT_EQ(::waitpid(old_pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(first->wait()->success());
}

TEST(Spawn, PipedStdoutIsReadToItsEnd) {
    // The C++ string passes a backslash and n, and printf turns them into newlines.
    auto child = kx::proc::spawn(Command("printf", {"a\\nb\\n"}), Input::Null, Sink::Pipe, Sink::Null);
    ASSERT_TRUE(child.has_value());
    // read_all reads until the child closes its stdout. Only then does the test wait for the exit
    // status.
    auto text = kx::proc::read_all(child->stdout_fd());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "a\nb\n");
    EXPECT_TRUE(child->wait()->success());
}

TEST(RunForeground, ChildSharesOurStreams) {
    // The child writes straight to our standard output: redirect it to a file.
    char path[] = "/tmp/kx-fg-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // Standard output is saved and pointed at the temporary file for the child's run, then put
    // back. The 5 bytes checked are "shown".
    int saved = ::dup(1);
    ::dup2(fd, 1);
    auto status = kx::proc::run_foreground(sh("printf shown; exit 4"));
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->to_string(), "exit status: 4");
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
    std::filesystem::remove(path);
}

TEST(TerminalTest, PseudoTerminalIsATerminalPipeIsNot) {
    int master, slave;
    // A pseudo-terminal pair gives a descriptor that counts as a terminal, and the pipe is the
    // contrast.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_TRUE(kx::term_query::is_terminal(slave));
    EXPECT_FALSE(kx::term_query::is_terminal(fds[0]));
    for (int fd : {master, slave, fds[0], fds[1]}) ::close(fd);
}

}  // namespace
