/*
 * Checks remove_tree against a scratch tree built fresh for each test, with an "outside" directory
 * holding one file and a "project" directory beside it. The tests require that symbolic links,
 * whether at the top or deep inside, are removed as links and never followed, which outside_files
 * confirms by finding the outside tree intact. They also fix the return values: true when
 * something was removed, false when nothing was there, and an error whose chain is the context
 * line followed by the operating-system cause.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fs.h"

namespace kx::fs {
namespace {

namespace stdfs = std::filesystem;

class RemoveTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps parallel test processes apart, and remove_all clears
        // whatever an earlier run left behind.
        root_ = stdfs::temp_directory_path() / ("kx-rmtree-" + std::to_string(::getpid()));
        stdfs::remove_all(root_);
        stdfs::create_directories(root_ / "outside" / "keep");
        std::ofstream(root_ / "outside" / "keep" / "file.txt") << "precious";
        stdfs::create_directories(root_ / "project");
    }
    void TearDown() override { stdfs::remove_all(root_); }
    // Iteration order is unspecified, so the paths are sorted before being compared with the two
    // entries the fixture created.
    std::vector<std::string> outside_files() {
        std::vector<std::string> found;
        for (auto& e : stdfs::recursive_directory_iterator(root_ / "outside"))
            found.push_back(stdfs::relative(e.path(), root_).string());
        std::sort(found.begin(), found.end());
        return found;
    }
    stdfs::path root_;
};

TEST_F(RemoveTree, LinkAtTheTopIsRemovedAsALink) {
    auto venv = root_ / "project" / ".venv";
    stdfs::create_directory_symlink(root_ / "outside", venv);
    auto removed = remove_tree(venv.string());
    ASSERT_TRUE(removed.has_value()) << removed.error().message();
    EXPECT_TRUE(*removed);
    // symlink_status is used because exists on the plain path would follow the link and report on
    // the target.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(venv)));
    EXPECT_EQ(outside_files(), (std::vector<std::string>{"outside/keep", "outside/keep/file.txt"}));
}

TEST_F(RemoveTree, LinksInsideTheTreeAreNotFollowed) {
    auto target = root_ / "project" / "target";
    stdfs::create_directories(target / "debug" / "deps");
    std::ofstream(target / "debug" / "deps" / "a.o") << "x";
    stdfs::create_directory_symlink(root_ / "outside", target / "debug" / "linked-dir");
    stdfs::create_symlink(root_ / "outside" / "keep" / "file.txt", target / "linked-file");
    // A dangling link checks that a link whose target does not exist is still removed.
    stdfs::create_symlink(root_ / "nowhere", target / "dangling");
    auto removed = remove_tree(target.string());
    ASSERT_TRUE(removed.has_value()) << removed.error().message();
    EXPECT_TRUE(*removed);
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(target)));
    EXPECT_EQ(outside_files(), (std::vector<std::string>{"outside/keep", "outside/keep/file.txt"}));
}

TEST_F(RemoveTree, NothingThereIsNotAnError) {
    auto removed = remove_tree((root_ / "project" / ".venv").string());
    ASSERT_TRUE(removed.has_value());
    EXPECT_FALSE(*removed);
}

TEST_F(RemoveTree, FailureCarriesTheOperatingSystemError) {
    auto file = root_ / "project" / "plain-file";
    std::ofstream(file) << "x";
    // The path passes through a regular file, so reading it fails with "Not a directory" rather
    // than reporting that nothing was there.
    auto path = (file / ".venv").string();
    auto removed = remove_tree(path);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().chain(),
              (std::vector<std::string>{"cannot read " + path + ": Not a directory (os error 20)",
                                        "Not a directory (os error 20)"}));
    EXPECT_TRUE(stdfs::exists(file));
}

// Restores the soft open-file limit on every way out of a test.
struct OpenFileLimit {
    rlimit saved{};
    // Only the soft limit is lowered and the hard limit is left alone, so the destructor can raise
    // it back without privilege.
    explicit OpenFileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit low = saved;
        low.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
};

TEST_F(RemoveTree, TreeDeeperThanTheOpenFileLimit) {
    auto venv = root_ / "project" / ".venv";
    stdfs::path deepest = venv;
    // With 1500 nested levels against a soft limit of 64 descriptors, a remover that keeps one
    // descriptor open per level runs out; levels 0, 100, up to 1400 each also get a file and a
    // link to outside.
    for (int i = 0; i < 1500; ++i) {
        deepest /= "d";
        if (i % 100 == 0) {
            stdfs::create_directories(deepest);
            std::ofstream(deepest / "f.py") << "x";
            stdfs::create_directory_symlink(root_ / "outside", deepest / "link");
        }
    }
    stdfs::create_directories(deepest);
    // The result is declared outside the block so the limit is restored before the assertions run.
    Result<bool> removed = false;
    {
        OpenFileLimit limit(64);
        removed = remove_tree(venv.string());
    }
    ASSERT_TRUE(removed.has_value()) << removed.error().message();
    EXPECT_TRUE(*removed);
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(venv)));
    EXPECT_EQ(outside_files(), (std::vector<std::string>{"outside/keep", "outside/keep/file.txt"}));
}

TEST_F(RemoveTree, FailureDeepInsideNamesTheEntryAndTheCause) {
    // A directory its owner keeps and the remover may not write to; as root
    // the removal runs in a child that has given up root.
    auto venv = root_ / "project" / ".venv";
    stdfs::create_directories(venv / "lib" / "locked");
    std::ofstream(venv / "lib" / "locked" / "site.py") << "x";
    // Others may search root_ so that the child running as uid 65534 can reach the tree.
    stdfs::permissions(root_, stdfs::perms::owner_all | stdfs::perms::others_read | stdfs::perms::others_exec);
    // Readable and searchable by all, writable by nobody but root.
    stdfs::permissions(venv / "lib" / "locked", stdfs::perms::owner_read | stdfs::perms::owner_exec |
                                                    stdfs::perms::others_read | stdfs::perms::others_exec);
    // Every other directory is writable by all, so the locked directory is the only place removal
    // can fail.
    for (auto dir : {root_ / "project", venv, venv / "lib"}) stdfs::permissions(dir, stdfs::perms::all);
    const std::string expected = "cannot remove " + venv.string() + "/lib/locked/site.py: Permission denied (os error 13)";
    // Root ignores write permission, so when running as root the removal moves into a forked child
    // that drops its privileges.
    if (::geteuid() != 0) {
        auto removed = remove_tree(venv.string());
        // This runs before ASSERT_FALSE, which would return early and leave TearDown unable to
        // clear the directory.
        stdfs::permissions(venv / "lib" / "locked", stdfs::perms::owner_all);  // so TearDown can clear it
        ASSERT_FALSE(removed.has_value());
        EXPECT_EQ(removed.error().message(), expected);
        return;
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        // The group is dropped before the user, because setgid would fail once root is gone; exit
        // code 2 makes the parent's status check fail.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        auto removed = remove_tree(venv.string());
        // The child sends either "removed" or the error text back through the pipe, and _exit
        // skips the test framework's cleanup in the child.
        std::string message = removed ? "removed" : removed.error().message();
        (void)!::write(fds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string message;
    char buf[512];
    // Reading stops at end of file, which arrives only after the child exits, because the parent
    // has already closed its own copy of the write end.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(message, expected);
    EXPECT_TRUE(stdfs::exists(venv / "lib" / "locked" / "site.py"));
}

}  // namespace
}  // namespace kx::fs
