#include <gtest/gtest.h>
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
        root_ = stdfs::temp_directory_path() / ("kx-rmtree-" + std::to_string(::getpid()));
        stdfs::remove_all(root_);
        stdfs::create_directories(root_ / "outside" / "keep");
        std::ofstream(root_ / "outside" / "keep" / "file.txt") << "precious";
        stdfs::create_directories(root_ / "project");
    }
    void TearDown() override { stdfs::remove_all(root_); }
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
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(venv)));
    EXPECT_EQ(outside_files(), (std::vector<std::string>{"outside/keep", "outside/keep/file.txt"}));
}

TEST_F(RemoveTree, LinksInsideTheTreeAreNotFollowed) {
    auto target = root_ / "project" / "target";
    stdfs::create_directories(target / "debug" / "deps");
    std::ofstream(target / "debug" / "deps" / "a.o") << "x";
    stdfs::create_directory_symlink(root_ / "outside", target / "debug" / "linked-dir");
    stdfs::create_symlink(root_ / "outside" / "keep" / "file.txt", target / "linked-file");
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
    auto removed = remove_tree((file / ".venv").string());
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().message(), "Not a directory (os error 20)");
    EXPECT_TRUE(stdfs::exists(file));
}

}  // namespace
}  // namespace kx::fs
