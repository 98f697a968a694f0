#include <gtest/gtest.h>

#include "packages/fake_runner.h"
#include "utils/listing_parse.h"
#include "utils/packages.h"

namespace kx::packages {
namespace {

using PT = ProjectType;
using Names = std::vector<std::string>;

struct NamesCase {
    const char* what;
    PT type;
    std::string output;
    Names expected;
};

TEST(ParseNames, ReadsEachToolsListing) {
    const NamesCase cases[] = {
        {"uv: header and underline skipped, first column kept", PT::Uv,
         "Package            Version\n"
         "------------------ ---------\n"
         "certifi            2024.2.2\n"
         "charset-normalizer 3.3.2\r\n"
         "   \n"
         "requests           2.31.0",
         {"certifi", "charset-normalizer", "requests"}},
        {"uv: only the two header lines", PT::Uv, "Package Version\n------- -------\n", {}},
        {"uv: nothing at all", PT::Uv, "", {}},

        {"poetry: table rows, a missing package, a colon in a description", PT::Poetry,
         "certifi            2024.2.2 Python package for providing Mozilla's CA Bundle.\n"
         "nameko             2.14.1   Microservices: a framework for Python\n"
         "requests (!)       2.31.0   Python HTTP for Humans.\n"
         "\n",
         {"certifi", "nameko", "requests"}},
        {"poetry: detail block with a leading space", PT::Poetry,
         " name         : requests\n"
         " version      : 2.31.0\n"
         " description  : Python HTTP for Humans.\n",
         {"requests"}},
        {"poetry: detail block without a leading space, value cut at a second colon", PT::Poetry,
         "name : pkg:extra\n"
         "version : 1.0\n",
         {"pkg"}},
        {"poetry: a name field with nothing after the colon", PT::Poetry, "name :\n", {""}},
        {"poetry: a package called name is a table row", PT::Poetry, "name 1.0.0 A package called name\n", {"name"}},

        {"cargo: roots, branches, dev-dependencies, the tool itself excluded", PT::Cargo,
         "app v0.1.0 (/tmp/ws/app)\n"
         "├── alpha v0.1.0 (/tmp/ws/alpha)\n"
         "└── serde v1.0.200\n"
         "\n"
         "kestrix v0.8.8 (/tmp/ws/kestrix)\n"
         "└── alpha v0.1.0 (/tmp/ws/alpha)\n"
         "[dev-dependencies]\n"
         "└── beta v0.2.0 (/tmp/ws/beta)\n",
         {"app", "alpha", "serde", "alpha", "beta"}},
        {"poetry: a field with a tab before its colon is a field", PT::Poetry,
         "name\t: requests\nversion\t\t: 2.31.0\ndescription \t: HTTP\n", {"requests"}},
        {"poetry: rows coloured as under TERM_PROGRAM=Hyper", PT::Poetry,
         "\x1b[36malpha\x1b[39m \x1b[39;1m1.0.0\x1b[39;22m tiny alpha\n"
         "\x1b[36malpha-tools\x1b[39m \x1b[39;1m1.0.0\x1b[39;22m tiny\n",
         {"alpha", "alpha-tools"}},
        {"poetry: a detail block coloured", PT::Poetry,
         " \x1b[34mname\x1b[39m         : \x1b[36malpha\x1b[39m      \n", {"alpha"}},
        {"uv: control characters and a title sequence never reach a name", PT::Uv,
         "Package Version\n------- -------\n\x1b]0;owned\x07" "evil\x1b[2J\x7f 1.0\nre\x01q 2.0\n",
         {"evil", "req"}},
        {"cargo: coloured Unicode tree under CARGO_TERM_COLOR=always", PT::Cargo,
         "app v0.1.0 (/tmp/app)\n\x1b[2m├──\x1b[0m alpha v1.0.0\n\x1b[2m└──\x1b[0m beta v1.0.0\n",
         {"app", "alpha", "beta"}},
        {"cargo: ASCII tree under CARGO_TERM_UNICODE=false", PT::Cargo,
         "app v0.1.0 (/tmp/app)\n|-- alpha v1.0.0\n|   `-- inner v0.1.0\n`-- beta v1.0.0\n",
         {"app", "alpha", "inner", "beta"}},
        {"cargo: repeated prefixes and a line without a space", PT::Cargo,
         "├── ├── └── └── gamma v2.0.0\n"
         "lonely\n"
         "kestrix-extra v1.0.0\n",
         {"gamma", "kestrix-extra"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_names(c.type, c.output), c.expected) << c.what;
}

struct VersionCase {
    const char* what;
    PT type;
    std::string name;
    std::string output;
    std::optional<std::string> expected;
};

TEST(ParseVersion, ReadsEachToolsVersionLine) {
    const VersionCase cases[] = {
        {"uv: the Version line", PT::Uv, "requests",
         "Name: requests\nVersion: 2.31.0\r\nLocation: /x\nRequires: certifi, idna\nRequired-by:\n", "2.31.0"},
        {"uv: an empty Version line is an empty version", PT::Uv, "requests", "Name: requests\nVersion:\n", ""},
        {"uv: no Version line", PT::Uv, "requests", "Name: requests\n", std::nullopt},
        {"uv: only a line that begins with Version counts", PT::Uv, "x", "  Version: 9\nVersion: 1.0\n", "1.0"},

        {"poetry: current output with a leading space", PT::Poetry, "requests",
         " name         : requests\n"
         " version      : 2.31.0\n"
         " description  : Python HTTP for Humans.\n"
         "\n"
         "dependencies\n"
         " - certifi >=2017.4.17\n",
         "2.31.0"},
        {"poetry: older output without the space", PT::Poetry, "requests", "name : requests\nversion : 2.31.0\n",
         "2.31.0"},
        {"poetry: an empty version field is passed over", PT::Poetry, "x", "version :\nversion : 3.1\n", "3.1"},
        {"poetry: no version field", PT::Poetry, "x", "name : x\n", std::nullopt},

        {"cargo: path dependency keeps its path", PT::Cargo, "alpha", "alpha v0.1.0 (/tmp/ws/alpha)\n",
         "0.1.0 (/tmp/ws/alpha)"},
        {"cargo: a longer name is no match", PT::Cargo, "alpha", "alpha_extra v0.3.0\n└── alpha v1.0.200\n",
         "1.0.200"},
        {"cargo: a bare number is a version", PT::Cargo, "alpha", "alpha 1.2.3\n", "1.2.3"},
        {"cargo: nothing after the name, then another line", PT::Cargo, "alpha", "alpha\nalpha (*)\n", std::nullopt},
        {"cargo: an ASCII branch and colour", PT::Cargo, "alpha", "\x1b[2m`--\x1b[0m alpha v1.0.1\n", "1.0.1"},
        {"poetry: coloured fields", PT::Poetry, "alpha",
         " \x1b[34mname\x1b[39m : \x1b[36malpha\x1b[39m\n \x1b[34mversion\x1b[39m : \x1b[39;1m1.0.0\x1b[39;22m\n",
         "1.0.0"},
        {"poetry: a tab before the colon", PT::Poetry, "alpha", "version\t: 1.2.0\n", "1.2.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.type, c.output, c.name), c.expected) << c.what;
}

using testing::FakeReply;
using testing::FakeRunner;

TEST(List, RunsTheListingCommandOfEachTool) {
    const std::pair<PT, const char*> cases[] = {
        {PT::Uv, "uv pip list"},
        {PT::Poetry, "poetry show"},
        {PT::Cargo, "cargo tree --depth 1 --format {p}"},
    };
    for (auto [type, command] : cases) {
        FakeRunner runner;
        auto names = list_using(runner, type);
        ASSERT_TRUE(names.has_value()) << command;
        EXPECT_EQ(runner.ran, Names{command});
    }
}

struct FailureCase {
    const char* what;
    PT type;
    FakeReply reply;
    std::vector<std::string> chain;
};

TEST(List, ReportsEachFailureWithItsWording) {
    const FailureCase cases[] = {
        {"uv cannot start", PT::Uv, {.cannot_start = true},
         {"Failed to run uv pip list", "No such file or directory (os error 2)"}},
        {"poetry cannot start", PT::Poetry, {.cannot_start = true},
         {"Failed to run poetry show", "No such file or directory (os error 2)"}},
        {"cargo exits non-zero", PT::Cargo, {.code = 101, .err = "error: no Cargo.toml"}, {"cargo tree failed"}},
        {"uv exits non-zero", PT::Uv, {.code = 2}, {"uv pip list failed"}},
        {"output not UTF-8", PT::Uv, {.out = "Package Version\n------- -------\nr\xc3\x28 1.0\n"},
         {"invalid utf-8 sequence of 1 bytes from index 33"}},
    };
    for (const auto& c : cases) {
        FakeRunner runner{c.reply};
        auto names = list_using(runner, c.type);
        ASSERT_FALSE(names.has_value()) << c.what;
        EXPECT_EQ(names.error().chain(), c.chain) << c.what;
    }
}

TEST(ListEntries, CargoLinesKeepTheirVersions) {
    FakeRunner runner{{.out = "app v0.1.0 (/tmp/app)\n├── alpha v1.0.0\n├── alpha v2.0.0\n└── beta v1.0.0\n"}};
    auto listed = list_entries_using(runner, PT::Cargo);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, (std::vector<Listed>{{"app", "0.1.0"}, {"alpha", "1.0.0"}, {"alpha", "2.0.0"}, {"beta", "1.0.0"}}));
}

TEST(CargoLock, NamesEveryPackageEntry) {
    const std::string lock =
        "# This file is automatically @generated by Cargo.\nversion = 4\n\n"
        "[[package]]\nname = \"alpha\"\nversion = \"1.0.0\"\n\n"
        "[[package]]\nname = \"alpha\"\nversion = \"2.0.0\"\n\n"
        "[[package]]\nname = \"app\"\nversion = \"0.1.0\"\ndependencies = [\n \"alpha 1.0.0\",\n]\n\n"
        "[metadata]\nname = \"not a package\"\n";
    EXPECT_EQ(listing::cargo_lock_names(lock), (Names{"alpha", "alpha", "app"}));
}

TEST(Targets, AnAmbiguousCrateIsNamedWithItsListedVersion) {
    const std::vector<Listed> listed = {{"app", "0.1.0"}, {"alpha", "2.0.0"}, {"beta", "1.0.0"}, {"gamma", "0.3.1"},
                                        {"delta", "0.0.2"}, {"delta", "0.0.4"}};
    const std::string lock =
        "[[package]]\nname = \"alpha\"\nversion = \"1.0.0\"\n[[package]]\nname = \"alpha\"\nversion = \"2.0.0\"\n"
        "[[package]]\nname = \"beta\"\nversion = \"1.0.0\"\n"
        "[[package]]\nname = \"gamma\"\nversion = \"0.3.1\"\n[[package]]\nname = \"gamma\"\nversion = \"0.4.0\"\n";
    EXPECT_EQ(targets(PT::Cargo, {"alpha", "beta", "gamma", "delta"}, listed, lock),
              (std::vector<Target>{{"alpha", "alpha@2.0.0", "alpha@2"},
                                   {"beta", "beta", "beta"},
                                   {"gamma", "gamma@0.3.1", "gamma@0.3"},
                                   // shown at two versions: the first listing line's
                                   {"delta", "delta@0.0.2", "delta@0.0.2"}}));
    // Without a lock only the listing can tell; uv and poetry names are themselves.
    EXPECT_EQ(targets(PT::Cargo, {"alpha"}, listed, ""), (std::vector<Target>{{"alpha", "alpha", "alpha"}}));
    EXPECT_EQ(targets(PT::Poetry, {"alpha"}, {{"alpha", ""}}, lock), (std::vector<Target>{{"alpha", "alpha", "alpha"}}));
}

TEST(GetInstalledVersion, ASpecIsPassedWholeAndReadByItsName) {
    FakeRunner runner{{.out = "alpha v2.0.3\n"}};
    auto v = get_installed_version_using(runner, PT::Cargo, "alpha@2");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, "2.0.3");
    EXPECT_EQ(runner.ran, Names{"cargo tree -p alpha@2 --depth 0"});
}

TEST(GetInstalledVersion, ANameLikeAnOptionEndsTheOptionsOrIsRefused) {
    const std::tuple<PT, const char*, const char*> cases[] = {
        {PT::Uv, "uv pip show -- -rf", nullptr},
        {PT::Poetry, "poetry show -- -rf", nullptr},
        {PT::Cargo, nullptr, "Refusing package name \"-rf\": cargo would take it for an option"},
    };
    for (const auto& [type, command, error] : cases) {
        FakeRunner runner;
        auto v = get_installed_version_using(runner, type, "-rf");
        if (command) {
            EXPECT_TRUE(v.has_value());
            EXPECT_EQ(runner.ran, Names{command});
        } else {
            ASSERT_FALSE(v.has_value());
            EXPECT_EQ(v.error().message(), error);
            EXPECT_EQ(runner.ran, Names{});
        }
    }
}

TEST(GetInstalledVersion, AbsentOnFailureExitAndErrorsOtherwise) {
    {
        FakeRunner runner{{.code = 1, .out = "Version: 1.0\n"}};
        auto v = get_installed_version_using(runner, PT::Uv, "requests");
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, std::nullopt);
        EXPECT_EQ(runner.ran, Names{"uv pip show requests"});
    }
    {
        FakeRunner runner{{.out = "alpha v0.1.0\n"}};
        auto v = get_installed_version_using(runner, PT::Cargo, "alpha");
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, "0.1.0");
        EXPECT_EQ(runner.ran, Names{"cargo tree -p alpha --depth 0"});
    }
    {
        FakeRunner runner{{.cannot_start = true}};
        auto v = get_installed_version_using(runner, PT::Poetry, "requests");
        ASSERT_FALSE(v.has_value());
        EXPECT_EQ(v.error().message(), "Failed to run poetry show");
    }
    {
        FakeRunner runner{{.out = "version : \xff\n"}};
        auto v = get_installed_version_using(runner, PT::Poetry, "requests");
        ASSERT_FALSE(v.has_value());
        EXPECT_EQ(v.error().message(), "invalid utf-8 sequence of 1 bytes from index 10");
    }
}

}  // namespace
}  // namespace kx::packages
