/*
 * Tests how the kind of project is found. choose_project() is tested on in-memory Markers, which
 * record which marker files exist and the text of pyproject.toml. detect() and require_project()
 * are tested in a real temporary directory whose PATH holds only fake tools the test installs. A
 * project counts only when its tool is found on PATH and is executable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "utils/project.h"

// Designated initialisers leave the other markers absent on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kx::project {
namespace {

using PT = ProjectType;

// expected is empty when no project kind should be chosen.
struct ChooseCase {
    const char* what;
    Markers markers;
    std::optional<PT> expected;
};

TEST(ChooseProject, FirstMatchingMarkerWins) {
    // The rows fix an order. Cargo.toml comes first, then uv.lock, then poetry.lock, then a
    // [project] table, then [tool.poetry]. A lock therefore outranks the tables. "[project]" is
    // matched as text, even inside a comment, and empty Markers give nothing.
    const ChooseCase cases[] = {
        {"Cargo.toml beats uv.lock", {.cargo_toml = true, .uv_lock = true}, PT::Cargo},
        {"uv.lock alone", {.uv_lock = true}, PT::Uv},
        {"poetry.lock alone", {.poetry_lock = true}, PT::Poetry},
        {"both tables, no lock: uv is tested first",
         {.pyproject = "[project]\nname='a'\n[tool.poetry]\n"}, PT::Uv},
        {"poetry.lock with a [project] table (a Poetry 2 project)", {.poetry_lock = true, .pyproject = "[project]\n"},
         PT::Poetry},
        {"both locks: uv.lock wins", {.uv_lock = true, .poetry_lock = true, .pyproject = "[project]\n"}, PT::Uv},
        {"[tool.poetry] only", {.pyproject = "[tool.poetry]\nname = 'a'\n"}, PT::Poetry},
        {"[project] inside a comment counts", {.pyproject = "# see [project] below\n"}, PT::Uv},
        {"neither table, no locks", {.pyproject = "[build-system]\n"}, std::nullopt},
        {"unreadable pyproject, no locks", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_project(c.markers), c.expected) << c.what;
}

// Runs in a fresh directory with PATH pointing at a directory of our making.
class DetectInDirectory : public ::testing::Test {
protected:
    // The process id goes into the directory name so that concurrent test processes do not share
    // it. Any old copy is removed first. PATH is replaced by the bin directory alone, so only
    // tools made by install_tool can be found.
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        root_ = std::filesystem::temp_directory_path() / ("kx-detect-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "project");
        std::filesystem::create_directories(root_ / "bin");
        std::filesystem::current_path(root_ / "project");
        const char* path = std::getenv("PATH");
        // getenv returns null when PATH is unset, and that case is stored as an empty string.
        old_path_ = path ? path : "";
        ::setenv("PATH", (root_ / "bin").c_str(), 1);
    }
    // PATH and the working directory are restored before root_ is removed, because the working
    // directory lies inside root_.
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(root_);
    }
    // The name is relative, so the file lands in the current directory, which SetUp made the
    // project directory.
    void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
    // The file is only a shebang line. Only its presence and its mode matter. Mode 0644 leaves it
    // without the execute bit.
    void install_tool(const std::string& name, mode_t mode = 0755) {
        auto path = root_ / "bin" / name;
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), mode);
    }

    std::filesystem::path old_cwd_, root_;
    std::string old_path_;
};

TEST_F(DetectInDirectory, FindsTheProjectWhoseToolIsOnPath) {
    write("pyproject.toml", "[tool.poetry]\nname = \"app\"\n");
    install_tool("poetry");
    auto found = detect();
    ASSERT_TRUE(found.has_value()) << found.error().message();
    EXPECT_EQ(*found, PT::Poetry);
}

TEST_F(DetectInDirectory, ToolMissingFromPathIsAnErrorWithItsCause) {
    write("poetry.lock", "");
    // The error chain puts the missing tool first and its cause after it.
    install_tool("poetry", 0644);  // present but not executable: does not count
    auto found = detect();
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().chain(), (std::vector<std::string>{"poetry not found on PATH", "cannot find binary path"}));
}

TEST_F(DetectInDirectory, NoMarkersGivesNothingAndTheCommandsError) {
    write("pyproject.toml", "[build-system]\n");
    // The directory's name only begins like the marker "uv.lock", so it is not taken for one. With
    // no table in pyproject.toml, detect() succeeds with no project. require_project() then turns
    // that into an error.
    std::filesystem::create_directory("uv.lock.d");
    auto found = detect();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, std::nullopt);
    auto required = require_project();
    ASSERT_FALSE(required.has_value());
    EXPECT_EQ(required.error().message(), "No uv/poetry/cargo project found");
}

TEST_F(DetectInDirectory, DirectoryNamedLikeAMarkerCounts) {
    // A directory with the marker's name counts, so the check looks at the name existing and not
    // at its being a regular file.
    std::filesystem::create_directory("Cargo.toml");
    install_tool("cargo");
    auto found = detect();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, PT::Cargo);
}

TEST_F(DetectInDirectory, PyprojectThatIsNotTextNamesNoTable) {
    // The bytes after the table header are not valid UTF-8. The whole file is then treated as
    // unreadable, and the [project] line is ignored.
    write("pyproject.toml", "[project]\n\xff\xfe\n");
    install_tool("uv");
    auto found = detect();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, std::nullopt);
}

}  // namespace
}  // namespace kx::project
