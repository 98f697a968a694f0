/*
 * Tests for finding the default and current git branch, parsing git's output and refusing
 * option-like branch names, all driven by a fake git. FakeGit maps each exact command line to a
 * scripted Reply, records every call it receives, and hands out a Capture that the branch
 * functions run commands through. The outcome function turns a Result into one string so that a
 * success or a whole error chain can be compared in one check. Each test case builds its own
 * FakeGit, so the recorded calls belong to that case alone.
 */
#include "commands/git/branch.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kx::git {
namespace {

using Strings = std::vector<std::string>;

// git's answer to one command line: a start failure, or a status and output.
struct Reply {
    // When false, the capture fails before any exit status or output exists, as when git cannot be
    // launched; code and out are then ignored.
    bool starts = true;
    int code = 0;
    std::string out = {};
};
const Reply NOT_STARTED{false, 0, {}};
Reply exits(int code, std::string out = {}) { return Reply{true, code, std::move(out)}; }

// A git that answers by command line; lines it was not told about exit 128
// as a real git does outside a repository.
struct FakeGit {
    std::map<std::string, Reply> replies;
    Strings calls = {};

    // The returned lambda captures this, so the FakeGit must outlive every use of the Capture. The
    // call is recorded before the lookup, so a command that fails to start still shows in calls.
    // Stderr is always "fatal: noise\n"; none of the expected messages contain it, so these tests
    // also show that git's stderr is kept out of the errors.
    Capture capture() {
        return [this](const proc::Command& cmd) -> Result<proc::Output> {
            calls.push_back(cmd.display());
            auto it = replies.find(cmd.display());
            // An unscripted command line exits 128 with empty output.
            const Reply reply = it == replies.end() ? exits(128) : it->second;
            if (!reply.starts) return fail("No such file or directory (os error 2)");
            return proc::Output{{proc::ExitStatus::Kind::Exited, reply.code}, reply.out, "fatal: noise\n"};
        };
    }
};

// "ok: <branch>" or "error: " and the chain joined with " | ".
std::string outcome(const Result<std::string>& r) {
    if (r) return "ok: " + *r;
    std::string text;
    // The first message gets the "error: " prefix and each later one " | ", so a chain {A, B}
    // becomes "error: A | B"; an empty chain would give "".
    for (const auto& m : r.error().chain()) text += (text.empty() ? "error: " : " | ") + m;
    return text;
}

// These must equal proc::Command::display() exactly, because FakeGit matches replies by that
// string.
constexpr const char* LS_REMOTE = "git ls-remote --symref origin HEAD";
constexpr const char* SYMBOLIC_REF = "git symbolic-ref refs/remotes/origin/HEAD";
constexpr const char* REMOTE_SHOW = "git remote show origin";
constexpr const char* SHOW_CURRENT = "git branch --show-current";

// Sources are tried in the order ls-remote, symbolic-ref, remote show, and the search stops at the
// first answer. A source that cannot be started, or output that is not valid UTF-8, ends the
// search at once; in both cases calls stops there. A symbolic-ref answer pointing at a remote
// other than origin, as refs/remotes/upstream/main, is not taken, so the search goes on to remote
// show. The invalid byte is reported at index 18 because "ref: refs/heads/ma" is 18 bytes long.
TEST(DefaultBranch, TriesEachSourceInTurn) {
    const std::string ctx = "Could not determine default branch. Are you in a git repository?";
    struct Case {
        const char* name;
        std::map<std::string, Reply> replies;
        std::string want;
        Strings want_calls;
    };
    const Case cases[] = {
        {"ls-remote answers",
         {{LS_REMOTE, exits(0, "ref: refs/heads/main\tHEAD\r\n0123abcd\tHEAD\n")}},
         "ok: main",
         {LS_REMOTE}},
        {"ls-remote without a symref falls to symbolic-ref",
         {{LS_REMOTE, exits(0, "0123abcd\tHEAD\n")}, {SYMBOLIC_REF, exits(0, "refs/remotes/origin/develop\n")}},
         "ok: develop",
         {LS_REMOTE, SYMBOLIC_REF}},
        {"no network: ls-remote fails, symbolic-ref answers",
         {{SYMBOLIC_REF, exits(0, "  refs/remotes/origin/release/2.x  \n")}},
         "ok: release/2.x",
         {LS_REMOTE, SYMBOLIC_REF}},
        {"remote show is the last resort",
         {{SYMBOLIC_REF, exits(0, "refs/remotes/upstream/main\n")},
          {REMOTE_SHOW, exits(0, "* remote origin\n  Fetch URL: /x\n  HEAD branch:   trunk  \n"
                                 "  HEAD branch: other\n")}},
         "ok: trunk",
         {LS_REMOTE, SYMBOLIC_REF, REMOTE_SHOW}},
        {"outside a repository every try fails",
         {},
         "error: " + ctx + " | Could not determine default branch",
         {LS_REMOTE, SYMBOLIC_REF, REMOTE_SHOW}},
        {"remote show without a HEAD line",
         {{REMOTE_SHOW, exits(0, "* remote origin\n  HEAD branch (remote HEAD is ambiguous):\n")}},
         "error: " + ctx + " | Could not determine default branch",
         {LS_REMOTE, SYMBOLIC_REF, REMOTE_SHOW}},
        {"git cannot be started",
         {{LS_REMOTE, NOT_STARTED}},
         "error: " + ctx + " | Failed to run git ls-remote | No such file or directory (os error 2)",
         {LS_REMOTE}},
        {"symbolic-ref cannot be started",
         {{SYMBOLIC_REF, NOT_STARTED}},
         "error: " + ctx + " | Failed to run git symbolic-ref | No such file or directory (os error 2)",
         {LS_REMOTE, SYMBOLIC_REF}},
        {"remote show cannot be started",
         {{REMOTE_SHOW, NOT_STARTED}},
         "error: " + ctx + " | Failed to run git remote show | No such file or directory (os error 2)",
         {LS_REMOTE, SYMBOLIC_REF, REMOTE_SHOW}},
        {"invalid UTF-8 from ls-remote ends the search",
         {{LS_REMOTE, exits(0, "ref: refs/heads/ma\xFFin\tHEAD\n")}, {SYMBOLIC_REF, exits(0, "refs/remotes/origin/x")}},
         "error: " + ctx + " | invalid utf-8 sequence of 1 bytes from index 18",
         {LS_REMOTE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The replies are copied into a fresh fake, so calls starts empty for each case.
        FakeGit git{c.replies};
        EXPECT_EQ(outcome(default_branch(git.capture())), c.want);
        EXPECT_EQ(git.calls, c.want_calls);
    }
}

// An empty branch name after trimming means a detached HEAD. A non-zero exit gives only the
// generic cause. Truncated UTF-8 is reported at index 3, where the lone lead byte follows "bad".
TEST(CurrentBranch, ReadsTheCheckedOutBranch) {
    const std::string ctx = "Could not determine current branch. Are you in a git repository?";
    struct Case {
        Reply reply;
        std::string want;
    };
    const Case cases[] = {
        {exits(0, "feature/x\n"), "ok: feature/x"},
        {exits(0, "\n"), "error: " + ctx + " | Not on a branch (detached HEAD)"},
        {exits(128), "error: " + ctx + " | Could not determine current branch"},
        {NOT_STARTED,
         "error: " + ctx + " | Failed to run git branch --show-current | No such file or directory (os error 2)"},
        {exits(0, "bad\xC3"), "error: " + ctx + " | incomplete utf-8 byte sequence from index 3"},
    };
    for (const auto& c : cases) {
        FakeGit git{{{SHOW_CURRENT, c.reply}}};
        EXPECT_EQ(outcome(current_branch(git.capture())), c.want);
        EXPECT_EQ(git.calls, Strings{SHOW_CURRENT});
    }
}

// Only a line starting with "ref:" whose last field is HEAD and whose ref lies under refs/heads/
// with a name after it counts. The first such line wins, so earlier hash lines and refs/tags lines
// are passed over. The name stops at white space, so "feat/a b" gives "feat/a".
TEST(BranchParsers, LsRemoteLines) {
    struct Case {
        const char* text;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"ref: refs/heads/main\tHEAD\n", "main"},
        {"ref:  refs/heads/feat/a b\tHEAD", "feat/a"},  // split at white space
        {"0123\tHEAD\nref: refs/heads/dev\tHEAD\n", "dev"},
        {"ref: refs/tags/v1\tHEAD\nref: refs/heads/second\tHEAD\n", "second"},
        {"ref: refs/heads/main\trefs/remotes/x\n", std::nullopt},  // not about HEAD
        {" ref: refs/heads/main\tHEAD\n", std::nullopt},           // must start the line
        {"ref: HEAD\n", std::nullopt},
        {"ref: refs/heads\tHEAD\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(branch_from_ls_remote(c.text), c.want) << c.text;
}

// The first "HEAD branch:" line wins, trimmed of spaces. "(unknown)" or an empty value gives no
// branch, and "HEAD branch (remote HEAD is ambiguous):" does not match that prefix.
TEST(BranchParsers, RemoteShowLines) {
    struct Case {
        const char* text;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"* remote origin\n  Fetch URL: /o.git\n  HEAD branch: trunk\n", "trunk"},
        {"  HEAD branch:   dev  \n  HEAD branch: later\n", "dev"},
        // git's way of saying the remote did not tell.
        {"* remote origin\n  HEAD branch: (unknown)\n", std::nullopt},
        {"  HEAD branch:\n", std::nullopt},
        {"* remote origin\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(branch_from_remote_show(c.text), c.want) << c.text;
}

// Only a leading '-' is refused, so "feat/-x" passes. The message quotes the name with its
// terminal control sequence removed: "\x1b[2J" is missing from the expected text.
TEST(BranchName, OneThatLooksLikeAnOptionIsRefused) {
    EXPECT_TRUE(check_branch_name("main"));
    EXPECT_TRUE(check_branch_name("feat/-x"));
    const auto refused = [](std::string_view name) {
        auto checked = check_branch_name(name);
        return checked ? std::string("accepted") : checked.error().message();
    };
    EXPECT_EQ(refused("-f"),
              "Refusing the branch name '-f' that git reported: a name starting with '-' would be taken for an option");
    EXPECT_EQ(refused("--upload-pack=\x1b[2J./evil"),
              "Refusing the branch name '--upload-pack=./evil' that git reported: a name starting with '-' would "
              "be taken for an option");
}

}  // namespace
}  // namespace kx::git
