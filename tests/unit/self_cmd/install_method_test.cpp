/*
 * Checks how the installer of the running program is found. path_is_under and method_from_path
 * decide from path text alone. detect_install_method tries the path rule first and otherwise asks
 * pip, uv and cargo through Tools, while Pip::upgrade picks between pip and uv. Each Tools comes
 * from a FakeTools table that answers by whole command line or program name and records every
 * command, so cases assert both the result and the exact commands run, in order.
 */
#include "commands/self_cmd/install_method.h"

#include <gtest/gtest.h>

#include <map>

#include "fake_tools.h"

namespace kx::self_cmd {
namespace {

using std::nullopt;
using testing::Answer;
using testing::exits;
using testing::FakeTools;
using Strings = std::vector<std::string>;

// Matching is by whole components once repeated slashes, "." segments and a trailing slash are
// dropped: "/a/bx/python" is not under "/a/b". A relative path never matches an absolute one in
// either direction, and ".." is not resolved.
TEST(PathIsUnder, ComparesWholeComponents) {
    struct Case {
        const char* path;
        const char* dir;
        bool want;
    };
    const Case cases[] = {
        {"/a/b", "/a", true},
        {"/a/b", "/a/b", true},
        {"/a/bx/python", "/a/b", false},
        {"/a/b/bin/python", "/a/b/", true},
        {"/a//b/./bin/python", "/a/b", true},
        {"/a", "/a/b", false},
        {"a/b", "/a", false},
        {"/a/b", "a", false},
        {"/venv/../x/python", "/venv", true},  // ".." is a name here, as in the path text
    };
    for (const auto& c : cases) EXPECT_EQ(path_is_under(c.path, c.dir), c.want) << c.path << " under " << c.dir;
}

// nullopt means no path rule applies and detection must ask the tools. A ".cargo" component gives
// Cargo and is checked before the environment rule. A path holding ".local" and "bin" or "Scripts"
// anywhere as text gives Pip. An exe under a non-empty virtual environment gives Pip, and a
// missing exe gives nullopt.
TEST(InstallMethod, PathRules) {
    struct Case {
        std::optional<std::string> exe;
        std::optional<std::string> virtual_env;
        std::optional<InstallMethod> want;
    };
    const Case cases[] = {
        {"/home/u/.cargo/bin/python3", nullopt, InstallMethod::Cargo},
        // Under a directory named .cargo, not one that merely holds the text.
        {"/srv/my.cargo.d/bin/python3", nullopt, nullopt},
        // The cargo rule comes first, even inside an active environment.
        {"/home/u/.cargo/venv/bin/python", "/home/u/.cargo/venv", InstallMethod::Cargo},
        {"/home/u/.local/bin/python3.13", nullopt, InstallMethod::Pip},
        {"C:/Users/u/.local/Scripts/python", nullopt, InstallMethod::Pip},
        // Plain substring tests: "bin" inside another word counts.
        {"/home/u/.local/share/cabinet/python", nullopt, InstallMethod::Pip},
        {"/home/u/.local/python", nullopt, nullopt},
        {"/srv/venv/bin/python", "/srv/venv", InstallMethod::Pip},
        {"/srv/venv2/bin/python", "/srv/venv", nullopt},
        {"/usr/bin/python3", "/srv/venv", nullopt},
        {"/usr/bin/python3", "", nullopt},
        {"/usr/bin/python3", nullopt, nullopt},
        {nullopt, "/srv/venv", nullopt},
    };
    for (const auto& c : cases) {
        // The markers keep an absent value apart from an empty one in the trace, since "" and
        // nullopt are separate cases.
        SCOPED_TRACE(c.exe.value_or("<none>") + " / " + c.virtual_env.value_or("<unset>"));
        EXPECT_EQ(method_from_path(c.exe, c.virtual_env), c.want);
    }
}

// Path of the Python that the Pip object runs, distinct from the exe passed to detection.
const std::string PY = "/srv/env/bin/python";

// As want_calls show, "pip --version" runs on PY first. If it exits 0, "pip show" follows;
// otherwise "uv pip show" is aimed at PY. A failed show leads to "cargo install --list", and when
// no tool claims the package the result falls back to Pip.
TEST(InstallMethod, AsksTheRunningPythonsPipThenCargo) {
    // A cargo listing has a "name vX.Y.Z:" line per package with its binaries indented below; only
    // package lines count.
    const std::string LISTED = "ripgrep v14.1.0:\n    rg\nkestrix v0.8.8:\n    kestrix\n";
    const std::string VERSION = PY + " -m pip --version";
    const std::string SHOW = PY + " -m pip show kestrix";
    const std::string UV_SHOW = "uv pip show --python " + PY + " kestrix";
    const std::string LIST = "cargo install --list";
    struct Case {
        const char* name;
        std::map<std::string, Answer> programs;
        InstallMethod want;
        Strings want_calls;
    };
    // The "cargo" entries answer by program name, so they serve the whole "cargo install --list"
    // line. An empty table makes every program fail to start, which ends in Pip after all three
    // attempts.
    const Case cases[] = {
        {"its pip has it", {{VERSION, exits(0)}, {SHOW, exits(0)}}, InstallMethod::Pip, {VERSION, SHOW}},
        {"its pip lacks it, cargo lists it", {{VERSION, exits(0)}, {SHOW, exits(1)}, {"cargo", exits(0, LISTED)}},
         InstallMethod::Cargo, {VERSION, SHOW, LIST}},
        // Nobody knows it: the Python that runs kestrix it is.
        {"nobody knows it", {{VERSION, exits(0)}, {SHOW, exits(1)}}, InstallMethod::Pip, {VERSION, SHOW, LIST}},
        // A Python without pip (made by uv): uv is aimed at it.
        {"no pip module, uv has it", {{VERSION, exits(1)}, {"uv", exits(0)}}, InstallMethod::Pip,
         {VERSION, UV_SHOW}},
        {"no pip module, uv lacks it, cargo lists it",
         {{VERSION, exits(1)}, {"uv", exits(2)}, {"cargo", exits(0, LISTED)}}, InstallMethod::Cargo,
         {VERSION, UV_SHOW, LIST}},
        {"nothing starts", {}, InstallMethod::Pip, {VERSION, UV_SHOW, LIST}},
        // Lines that do not name the package leave the choice to pip.
        {"kestrix only as a binary of another package",
         {{VERSION, exits(0)}, {SHOW, exits(1)}, {"cargo", exits(0, "tools v1.0.0:\n    kestrix\n")}},
         InstallMethod::Pip, {VERSION, SHOW, LIST}},
        {"a longer name", {{VERSION, exits(0)}, {SHOW, exits(1)}, {"cargo", exits(0, "kestrix-extra v1.0.0:\n")}},
         InstallMethod::Pip, {VERSION, SHOW, LIST}},
        {"white space around the package line",
         {{VERSION, exits(0)}, {SHOW, exits(1)}, {"cargo", exits(0, "\t kestrix v0.8.8: \r\n")}},
         InstallMethod::Cargo, {VERSION, SHOW, LIST}},
        {"listing exits non-zero", {{VERSION, exits(0)}, {SHOW, exits(1)}, {"cargo", exits(101, LISTED)}},
         InstallMethod::Pip, {VERSION, SHOW, LIST}},
        {"listing is not UTF-8", {{VERSION, exits(0)}, {SHOW, exits(1)}, {"cargo", exits(0, LISTED + "\xff\n")}},
         InstallMethod::Pip, {VERSION, SHOW, LIST}},
    };
    // A binary line alone, a longer package name, a non-zero exit or bytes that are not UTF-8
    // leave the result to pip. Spaces, tabs and a carriage return around the package line are
    // ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fake(c.programs);
        const Tools tools = fake.tools();
        const Pip pip(tools, PY);
        // This exe and virtual environment match no path rule, so every case reaches the tools.
        EXPECT_EQ(detect_install_method(tools, pip, "/usr/bin/python3.13", "/elsewhere"), c.want);
        EXPECT_EQ(fake.calls, c.want_calls);
    }
}

TEST(InstallMethod, PathRuleDecidesWithoutAskingPip) {
    FakeTools fake({{"pip", exits(0)}});
    const Tools tools = fake.tools();
    const Pip pip(tools, PY);
    EXPECT_EQ(detect_install_method(tools, pip, "/root/.cargo/bin/python", nullopt), InstallMethod::Cargo);
    // No command was recorded: the Cargo path rule answered before Pip was consulted, even though
    // the table has a pip entry.
    EXPECT_EQ(fake.calls, Strings{});
}

// upgrade returns whether the install succeeded. A working "pip --version" sends it to "pip
// install --upgrade", with no uv retry on failure. Otherwise uv is aimed at PY, and when nothing
// starts the result is false after both attempts.
TEST(PipUpgrade, GoesToTheRunningPythonOrUvAimedAtIt) {
    const std::string VERSION = PY + " -m pip --version";
    const std::string INSTALL = PY + " -m pip install --upgrade kestrix";
    const std::string UV_INSTALL = "uv pip install --python " + PY + " --upgrade kestrix";
    struct Case {
        const char* name;
        std::map<std::string, Answer> programs;
        bool want;
        Strings want_calls;
    };
    const Case cases[] = {
        {"its pip succeeds", {{VERSION, exits(0)}, {INSTALL, exits(0)}}, true, {VERSION, INSTALL}},
        {"its pip fails: no second try", {{VERSION, exits(0)}, {INSTALL, exits(1)}, {"uv", exits(0)}}, false,
         {VERSION, INSTALL}},
        {"no pip module: uv", {{VERSION, exits(1)}, {"uv", exits(0)}}, true, {VERSION, UV_INSTALL}},
        {"uv fails", {{VERSION, exits(1)}, {"uv", exits(1)}}, false, {VERSION, UV_INSTALL}},
        {"neither starts", {}, false, {VERSION, UV_INSTALL}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fake(c.programs);
        const Tools tools = fake.tools();
        EXPECT_EQ(Pip(tools, PY).upgrade(), c.want);
        EXPECT_EQ(fake.calls, c.want_calls);
    }
}

}  // namespace
}  // namespace kx::self_cmd
