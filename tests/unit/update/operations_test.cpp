/*
 * Checks the update operations for uv, poetry and cargo projects in two ways: the dry-run text
 * that prints each tool's command lines, and real runs through a FakeRunner that records every
 * command it is asked to start and answers from a list of scripted replies. Table-driven cases
 * build a fresh runner and VerboseLog each time, so nothing carries from one case to the next.
 * Errors are compared as a chain of messages, the operation's own message first and the underlying
 * cause after it.
 */
#include <gtest/gtest.h>

#include "commands/update/operations.h"
#include "packages/fake_runner.h"

namespace kx::update {
namespace {

using PT = ProjectType;
using Lines = std::vector<std::string>;
using testing::FakeReply;
using testing::FakeRunner;

TEST(DryRun, PrintsTheCommandLinesOfEachTool) {
    // Each tuple holds the project type, the package names, the text for updating everything and
    // the text for updating the named packages. In the dry run uv prints one quoted lock per name,
    // while the real named run in the Operations test passes every name to a single lock.
    const std::tuple<PT, Lines, std::string, std::string> cases[] = {
        {PT::Uv, {"requests", "idna"}, "uv lock --upgrade\nuv sync --all-extras\n",
         "uv lock --upgrade-package \"requests\"\nuv lock --upgrade-package \"idna\"\nuv sync --all-extras\n"},
        {PT::Poetry, {"requests", "idna"}, "poetry update\n", "poetry update requests idna\n"},
        {PT::Cargo, {"serde", "alpha"}, "cargo update\n", "cargo update -p serde -p alpha\n"},
        {PT::Cargo, {"serde"}, "cargo update\n", "cargo update -p serde\n"},
    };
    for (const auto& [type, names, all, named] : cases) {
        EXPECT_EQ(dry_run_all(type), all);
        EXPECT_EQ(dry_run_named(type, names), named);
    }
}

TEST(DryRun, ANameLikeAnOptionNeverBecomesOne) {
    // Poetry accepts a name starting with '-' by putting "--" before the names. A cargo name
    // holding '@' is not taken for an option and passes through unchanged.
    EXPECT_EQ(dry_run_named(PT::Poetry, {"alpha", "-rf"}), "poetry update -- alpha -rf\n");
    EXPECT_EQ(dry_run_named(PT::Cargo, {"alpha@1.0.0"}), "cargo update -p alpha@1.0.0\n");
    const std::pair<PT, const char*> refused[] = {
        {PT::Uv, "Refusing package name \"-rf\": uv would take it for an option"},
        {PT::Cargo, "Refusing package name \"-rf\": cargo would take it for an option"},
    };
    for (const auto& [type, error] : refused) {
        auto text = dry_run_named(type, {"alpha", "-rf"});
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error().message(), error);
        // The real run must refuse the same name before starting anything, so the runner's record
        // of started commands stays empty.
        FakeRunner runner;
        VerboseLog log(false);
        auto ran = update_named_op(type, {"alpha", "-rf"}, runner, log);
        ASSERT_FALSE(ran.has_value());
        EXPECT_EQ(ran.error().message(), error);
        EXPECT_EQ(runner.ran, Lines{});
    }
}

// The replies are used in order, one for each command started. When the list runs short, later
// commands succeed, as the "uv everything" case relies on with no replies at all.
struct OpCase {
    const char* what;
    PT type;
    Lines names;  // empty: update everything
    std::initializer_list<FakeReply> replies;
    Lines ran;
    std::vector<std::string> error;  // the chain; empty for success
};

TEST(Operations, RunTheToolsInOrderAndStopAtTheFirstFailure) {
    const OpCase cases[] = {
        {"uv everything", PT::Uv, {}, {}, {"uv lock --upgrade", "uv sync --all-extras"}, {}},
        {"uv named: one lock for all, then sync", PT::Uv, {"a", "b"}, {},
         {"uv lock --upgrade-package a --upgrade-package b", "uv sync --all-extras"}, {}},
        {"a failed lock skips the sync", PT::Uv, {"a"}, {{.code = 1}}, {"uv lock --upgrade-package a"},
         {"uv lock failed"}},
        {"lock cannot start", PT::Uv, {}, {{.cannot_start = true}}, {"uv lock --upgrade"},
         {"Failed to run uv lock", "No such file or directory (os error 2)"}},
        {"sync fails", PT::Uv, {}, {{}, {.code = 2}}, {"uv lock --upgrade", "uv sync --all-extras"},
         {"uv sync failed"}},
        {"sync cannot start", PT::Uv, {"a"}, {{}, {.cannot_start = true}},
         {"uv lock --upgrade-package a", "uv sync --all-extras"},
         {"Failed to run uv sync", "No such file or directory (os error 2)"}},
        {"poetry named", PT::Poetry, {"a", "b"}, {}, {"poetry update a b"}, {}},
        {"poetry fails", PT::Poetry, {}, {{.code = 1}}, {"poetry update"}, {"poetry update failed"}},
        {"cargo named", PT::Cargo, {"a", "b"}, {}, {"cargo update -p a -p b"}, {}},
        {"cargo cannot start", PT::Cargo, {}, {{.cannot_start = true}}, {"cargo update"},
         {"Failed to run cargo update", "No such file or directory (os error 2)"}},
    };
    for (const auto& c : cases) {
        FakeRunner runner(c.replies);
        VerboseLog log(false);
        // An empty name list selects the update-everything operation. Otherwise only the named
        // packages are updated.
        Status s = c.names.empty() ? update_all_op(c.type, runner, log) : update_named_op(c.type, c.names, runner, log);
        EXPECT_EQ(runner.ran, c.ran) << c.what;
        if (c.error.empty()) {
            // gtest evaluates the streamed message only when the expectation fails, so error() is
            // read only when s holds an error.
            EXPECT_TRUE(s.has_value()) << c.what << ": " << s.error().message();
        } else {
            // A wrong success ends the whole test here, since the error chain below cannot be read
            // without an error.
            ASSERT_FALSE(s.has_value()) << c.what;
            EXPECT_EQ(s.error().chain(), c.error) << c.what;
        }
    }
}

TEST(VerboseLog, KeepsTheOutputOfEveryStartedCommandEvenAfterAFailure) {
    // The lock succeeds with output on both streams, and the sync then fails with code 1 after
    // writing its own output.
    FakeRunner runner{{.out = "Resolved 12 packages\n", .err = "lock warning\n"},
                      {.code = 1, .out = "Installing\n", .err = "error: sync broke\n"}};
    VerboseLog log(true);
    Status s = update_all_op(PT::Uv, runner, log);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message(), "uv sync failed");
    // The verbose log collects the output of both commands in the order they ran, including the
    // failed sync.
    EXPECT_EQ(log.out(), "Resolved 12 packages\nInstalling\n");
    EXPECT_EQ(log.err(), "lock warning\nerror: sync broke\n");

    // With logging off, nothing is kept even when the run succeeds and the tool wrote output.
    FakeRunner quiet{{.out = "Resolved\n", .err = "w\n"}};
    VerboseLog off(false);
    ASSERT_TRUE(update_all_op(PT::Cargo, quiet, off).has_value());
    EXPECT_EQ(off.out(), "");
    EXPECT_EQ(off.err(), "");
}

}  // namespace
}  // namespace kx::update
