#include "commands/self_cmd/install_method.h"

#include <gtest/gtest.h>

#include "fake_tools.h"

namespace kx::self_cmd {
namespace {

using std::nullopt;
using testing::Answer;
using testing::exits;
using testing::FakeTools;
using testing::MISSING;
using Strings = std::vector<std::string>;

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

TEST(InstallMethod, PathRules) {
    struct Case {
        std::optional<std::string> exe;
        std::optional<std::string> virtual_env;
        std::optional<InstallMethod> want;
    };
    const Case cases[] = {
        {"/home/u/.cargo/bin/python3", nullopt, InstallMethod::Cargo},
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
        SCOPED_TRACE(c.exe.value_or("<none>") + " / " + c.virtual_env.value_or("<unset>"));
        EXPECT_EQ(method_from_path(c.exe, c.virtual_env), c.want);
    }
}

TEST(InstallMethod, AsksPipThenUvOnlyWhenPipCannotStart) {
    struct Case {
        const char* name;
        Answer pip;
        Answer uv;
        InstallMethod want;
        Strings want_calls;
    };
    const Case cases[] = {
        {"pip has it", exits(0), exits(1), InstallMethod::Pip, {"pip show kestrix"}},
        {"pip lacks it: uv is not asked", exits(1), exits(0), InstallMethod::Cargo, {"pip show kestrix"}},
        {"no pip, uv has it", MISSING, exits(0), InstallMethod::Pip, {"pip show kestrix", "uv pip show kestrix"}},
        {"no pip, uv lacks it", MISSING, exits(2), InstallMethod::Cargo,
         {"pip show kestrix", "uv pip show kestrix"}},
        {"neither", MISSING, MISSING, InstallMethod::Cargo, {"pip show kestrix", "uv pip show kestrix"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fake({{"pip", c.pip}, {"uv", c.uv}});
        EXPECT_EQ(detect_install_method(fake.tools(), "/usr/bin/python3", "/elsewhere"), c.want);
        // cargo's list is looked at first; no cargo here, so it names nothing.
        Strings want_calls{"cargo install --list"};
        want_calls.insert(want_calls.end(), c.want_calls.begin(), c.want_calls.end());
        EXPECT_EQ(fake.calls, want_calls);
    }
}

TEST(InstallMethod, CargoListingNeverDecidesAloneButMakesPipAnswerTwice) {
    const std::string LISTED = "ripgrep v14.1.0:\n    rg\nkestrix v0.8.8:\n    kestrix\n";
    const Strings CARGO_PIP = {"cargo install --list", "pip show kestrix"};
    const Strings CARGO_PIP_PIP = {"cargo install --list", "pip show kestrix", "pip show kestrix"};
    struct Case {
        const char* name;
        Answer listing;
        Answer pip;
        std::vector<Answer> pip_later;
        InstallMethod want;
        Strings want_calls;
    };
    const Case cases[] = {
        {"listed, pip has it: asked again", exits(0, LISTED), exits(0), {}, InstallMethod::Pip, CARGO_PIP_PIP},
        {"listed, pip's second answer stands", exits(0, LISTED), exits(0), {exits(1)}, InstallMethod::Cargo,
         CARGO_PIP_PIP},
        {"listed, pip lacks it: asked once", exits(0, LISTED), exits(1), {exits(0)}, InstallMethod::Cargo,
         CARGO_PIP},
        {"white space around the package line", exits(0, "\t kestrix v0.8.8: \r\n"), exits(0), {exits(1)},
         InstallMethod::Cargo, CARGO_PIP_PIP},
        // Lines that do not name the package: pip is asked once.
        {"only other packages", exits(0, "ripgrep v14.1.0:\n    rg\n"), exits(0), {exits(1)}, InstallMethod::Pip,
         CARGO_PIP},
        {"kestrix only as a binary of another package", exits(0, "tools v1.0.0:\n    kestrix\n"), exits(0),
         {exits(1)}, InstallMethod::Pip, CARGO_PIP},
        {"a longer name", exits(0, "kestrix-extra v1.0.0:\n"), exits(0), {exits(1)}, InstallMethod::Pip, CARGO_PIP},
        {"listing exits non-zero", exits(101, LISTED), exits(0), {exits(1)}, InstallMethod::Pip, CARGO_PIP},
        {"listing is not UTF-8", exits(0, LISTED + "\xff\n"), exits(0), {exits(1)}, InstallMethod::Pip, CARGO_PIP},
        {"no cargo", MISSING, exits(1), {}, InstallMethod::Cargo, CARGO_PIP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fake({{"cargo", c.listing}, {"pip", c.pip}});
        fake.later["pip"] = c.pip_later;
        EXPECT_EQ(detect_install_method(fake.tools(), "/usr/bin/python3", std::nullopt), c.want);
        EXPECT_EQ(fake.calls, c.want_calls);
    }
    // uv answers in place of a missing pip, both times.
    FakeTools fake({{"cargo", exits(0, LISTED)}, {"uv", exits(0)}});
    EXPECT_EQ(detect_install_method(fake.tools(), "/usr/bin/python3", std::nullopt), InstallMethod::Pip);
    EXPECT_EQ(fake.calls, (Strings{"cargo install --list", "pip show kestrix", "uv pip show kestrix",
                                   "pip show kestrix", "uv pip show kestrix"}));
}

TEST(InstallMethod, PathRuleDecidesWithoutAskingPip) {
    FakeTools fake({{"pip", exits(0)}});
    EXPECT_EQ(detect_install_method(fake.tools(), "/root/.cargo/bin/python", nullopt), InstallMethod::Cargo);
    EXPECT_EQ(fake.calls, Strings{});
    // Without an executable path the venv rule cannot apply: pip decides.
    EXPECT_EQ(detect_install_method(fake.tools(), nullopt, "/srv/venv"), InstallMethod::Pip);
    EXPECT_EQ(fake.calls, (Strings{"cargo install --list", "pip show kestrix"}));
}

TEST(PipUpgrade, FallsBackToUvOnlyWhenPipCannotStart) {
    struct Case {
        const char* name;
        Answer pip;
        Answer uv;
        bool want;
        Strings want_calls;
    };
    const Case cases[] = {
        {"pip succeeds", exits(0), exits(0), true, {"pip install --upgrade kestrix"}},
        {"pip fails: no second try", exits(1), exits(0), false, {"pip install --upgrade kestrix"}},
        {"uv in place of pip", MISSING, exits(0), true,
         {"pip install --upgrade kestrix", "uv pip install --upgrade kestrix"}},
        {"uv fails", MISSING, exits(1), false, {"pip install --upgrade kestrix", "uv pip install --upgrade kestrix"}},
        {"neither starts", MISSING, MISSING, false,
         {"pip install --upgrade kestrix", "uv pip install --upgrade kestrix"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fake({{"pip", c.pip}, {"uv", c.uv}});
        EXPECT_EQ(run_pip_upgrade(fake.tools()), c.want);
        EXPECT_EQ(fake.calls, c.want_calls);
    }
}

}  // namespace
}  // namespace kx::self_cmd
