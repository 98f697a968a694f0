/*
 * Checks run_with, the self-update flow. It finds how the program was installed, asks the matching
 * registry for the newest version and compares it with the running one. Only when the published
 * version is newer does it upgrade through pip or cargo, printing progress as it goes. run_update
 * gives it a Console over in-memory streams, a fixed environment and FakeTools, so each case
 * compares standard output, standard error, the error chain and the exact commands. Standard
 * output is tested as a pipe, as a terminal with spinners off, and as a terminal with a spinner.
 */
#include "commands/self_cmd/update.h"

#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "fake_tools.h"

namespace kx::self_cmd::update {
namespace {

using testing::Answer;
using testing::exits;
using testing::FakeTools;
using testing::MISSING;
using Strings = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// The path is under .local/bin, so the path rule picks pip and no tool is asked before the PyPI
// query.
const std::string PY = "/home/u/.local/bin/python3.13";
const Inputs PIP_USER{PY, PY, std::nullopt, std::nullopt, std::nullopt};
// The path is under .cargo, so the cargo route and the crates.io query are taken.
const Inputs CARGO_USER{"/home/u/.cargo/bin/python3", "/home/u/.cargo/bin/python3", std::nullopt, std::nullopt,
                        std::nullopt};
const std::string PYPI_CALL = "curl -s --connect-timeout 10 --max-time 60 https://pypi.org/pypi/kestrix/json";
const std::string CRATES_CALL = "curl -s --connect-timeout 10 --max-time 60 https://crates.io/api/v1/crates/kestrix";
const std::string PIP_VERSION = PY + " -m pip --version";
const std::string PIP_INSTALL = PY + " -m pip install --upgrade kestrix";

// Doubled braces are literal braces for fmt: pypi("0.9.0") answers {"info":{"version":"0.9.0"}}
// with exit 0.
Answer pypi(const char* version) { return exits(0, fmt::format(R"({{"info":{{"version":"{}"}}}})", version)); }
Answer crates(const char* version) { return exits(0, fmt::format(R"({{"crate":{{"newest_version":"{}"}}}})", version)); }

struct Run {
    std::string out;
    std::string err;
    std::string result;  // "ok" or the error chain joined with " | "
};

// out_terminal sets whether standard output counts as a terminal, which the tests show decides
// colour and spinner; standard error never counts as one. The lambda copies env and answers
// lookups from it alone, so the real environment plays no part.
Run run_update(FakeTools& fake, const Inputs& inputs, bool out_terminal, const Env& env) {
    console::MemoryStream out(out_terminal);
    console::MemoryStream err(false);
    console::Console console{out, err, [env](const char* name) -> std::optional<std::string> {
                                 auto it = env.find(name);
                                 if (it == env.end()) return std::nullopt;
                                 return it->second;
                             }};
    auto status = run_with(console, fake.tools(), inputs);
    std::string result = "ok";
    if (!status) {
        result.clear();
        // result was cleared first, so the separator goes only between messages.
        for (const auto& m : status.error().chain()) result += (result.empty() ? "" : " | ") + m;
    }
    return {out.contents(), err.contents(), result};
}

// Standard output a pipe: no spinner, no colour.
TEST(SelfUpdate, OutcomesOnAPipe) {
    const Env env{{"TERM", "xterm"}};
    struct Case {
        const char* name;
        Inputs inputs;
        std::map<std::string, Answer> programs;
        std::string want_out;
        std::string want_result;
        Strings want_calls;
    };
    const std::string NEWER = "Checking for updates...\nNew version available: v0.9.0\nCurrent version: v0.8.8\n"
                              "Installing via pip...\n";
    const std::string CARGO_NEWER = "Checking for updates...\nNew version available: v1.0.0\nCurrent version: v0.8.8\n"
                                    "Installing via cargo...\n";
    const Case cases[] = {
        {"already up to date", PIP_USER, {{"curl", pypi("0.8.8")}, {PY, exits(0)}},
         "Checking for updates...\nAlready up to date (v0.8.8)\n", "ok", {PYPI_CALL}},
        // A leading "v" and missing zero segments still name the same release.
        {"the same release spelled otherwise", PIP_USER, {{"curl", pypi("v0.8.8.0")}, {PY, exits(0)}},
         "Checking for updates...\nAlready up to date (v0.8.8)\n", "ok", {PYPI_CALL}},
        {"newer through the running Python's pip", PIP_USER, {{"curl", pypi("0.9.0")}, {PY, exits(0)}},
         NEWER + "Successfully updated to v0.9.0\n", "ok", {PYPI_CALL, PIP_VERSION, PIP_INSTALL}},
        {"newer with a leading v is shown once", PIP_USER, {{"curl", pypi("v0.9.0")}, {PY, exits(0)}},
         NEWER + "Successfully updated to v0.9.0\n", "ok", {PYPI_CALL, PIP_VERSION, PIP_INSTALL}},
        // Older published versions install nothing and succeed.
        {"older published", PIP_USER, {{"curl", pypi("0.8.7")}, {PY, exits(0)}},
         "Checking for updates...\nInstalled version v0.8.8 is newer than the published v0.8.7\n", "ok", {PYPI_CALL}},
        {"the release candidate of ours", PIP_USER, {{"curl", pypi("0.8.8rc1")}, {PY, exits(0)}},
         "Checking for updates...\nInstalled version v0.8.8 is newer than the published v0.8.8rc1\n", "ok",
         {PYPI_CALL}},
        {"pip fails", PIP_USER, {{"curl", pypi("0.9.0")}, {PIP_VERSION, exits(0)}, {PIP_INSTALL, exits(1)}}, NEWER,
         "pip install --upgrade failed", {PYPI_CALL, PIP_VERSION, PIP_INSTALL}},
        {"uv aimed at a Python without pip keeps pip's name in the error", PIP_USER,
         {{"curl", pypi("0.9.0")}, {PIP_VERSION, exits(1)}, {"uv", exits(2)}}, NEWER, "pip install --upgrade failed",
         {PYPI_CALL, PIP_VERSION, "uv pip install --python " + PY + " --upgrade kestrix"}},
        {"a hostile version is refused before anything is shown", PIP_USER,
         {{"curl", pypi("v9.9.9\\u001b[2J\\u001b[31mHACKED")}, {PY, exits(0)}}, "Checking for updates...\n",
         "PyPI reported a version that is not a plain version string", {PYPI_CALL}},
        {"newer through cargo", CARGO_USER, {{"curl", crates("1.0.0")}, {"cargo", exits(0)}},
         CARGO_NEWER + "Successfully updated to v1.0.0\n", "ok", {CRATES_CALL, "cargo install kestrix --force"}},
        {"cargo fails", CARGO_USER, {{"curl", crates("1.0.0")}, {"cargo", exits(101)}}, CARGO_NEWER,
         "cargo install failed", {CRATES_CALL, "cargo install kestrix --force"}},
        {"cargo missing", CARGO_USER, {{"curl", crates("1.0.0")}}, CARGO_NEWER,
         "Failed to run cargo install | No such file or directory (os error 2)",
         {CRATES_CALL, "cargo install kestrix --force"}},
        {"not-found page: nothing installed", CARGO_USER, {{"curl", exits(0, "Not Found")}, {"cargo", exits(0)}},
         "Checking for updates...\n", "No newest_version in crates.io API response", {CRATES_CALL}},
        {"pip decides and the registry base is a setting",
         {"/usr/bin/python3", "/usr/bin/python3", std::nullopt, "http://127.0.0.1:9/", "http://unused"},
         {{"curl", pypi("0.8.8")}, {"/usr/bin/python3", exits(0)}},
         "Checking for updates...\nAlready up to date (v0.8.8)\n", "ok",
         {"/usr/bin/python3 -m pip --version", "/usr/bin/python3 -m pip show kestrix",
          "curl -s --connect-timeout 10 --max-time 60 http://127.0.0.1:9/pypi/kestrix/json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fake(c.programs);
        const auto run = run_update(fake, c.inputs, false, env);
        EXPECT_EQ(run.out, c.want_out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.result, c.want_result);
        EXPECT_EQ(fake.calls, c.want_calls);
    }
}

// Standard output a terminal with spinners off: the same lines in green.
TEST(SelfUpdate, GreenLinesOnATerminal) {
    // NO_SPINNER is present though empty, which is enough here to turn the spinner off.
    const Env env{{"TERM", "xterm"}, {"NO_SPINNER", ""}};
    // G ends any earlier style and starts the colour; R ends it. The checking, available,
    // installing and final lines are coloured, but "Current version" is not. On the last line of
    // each run the newline falls inside the coloured span.
    const std::string G = "\x1b[0m\x1b[32m", R = "\x1b[0m";
    struct Case {
        const char* version;
        std::string want_out;
    };
    const Case cases[] = {
        {"0.8.8", G + "Checking for updates..." + R + "\n" + G + "Already up to date (v0.8.8)\n" + R},
        {"0.9.0", G + "Checking for updates..." + R + "\n" + G + "New version available: v0.9.0" + R + "\n" +
                      "Current version: v0.8.8\n" + G + "Installing via pip..." + R + "\n" + G +
                      "Successfully updated to v0.9.0\n" + R},
    };
    for (const auto& c : cases) {
        FakeTools fake({{"curl", pypi(c.version)}, {PY, exits(0)}});
        const auto run = run_update(fake, PIP_USER, true, env);
        EXPECT_EQ(run.out, c.want_out);
        EXPECT_EQ(run.result, "ok");
    }
}

// With a spinner the checking message is left on standard error instead,
// also when the query fails.
TEST(SelfUpdate, SpinnerLeavesItsMessageOnStandardError) {
    const Env env{};  // no TERM: no colour on standard output
    struct Case {
        Answer curl;
        std::string want_out;
        std::string want_result;
    };
    const Case cases[] = {
        {pypi("0.8.8"), "Already up to date (v0.8.8)\n", "ok"},
        {exits(6), "", "Failed to fetch latest version from PyPI"},
    };
    // On a terminal without NO_SPINNER the spinner leaves the checking message on standard error.
    // Standard output therefore starts at the result, and a failed query prints nothing there.
    for (const auto& c : cases) {
        FakeTools fake({{"curl", c.curl}});
        const auto run = run_update(fake, PIP_USER, true, env);
        EXPECT_EQ(run.out, c.want_out);
        EXPECT_TRUE(run.err.ends_with("Checking for updates...\n")) << run.err;
        // find equal to rfind means the message appears only once, whatever the spinner wrote
        // before it.
        EXPECT_EQ(run.err.find("Checking for updates...\n"), run.err.rfind("Checking for updates...")) << run.err;
        EXPECT_EQ(run.result, c.want_result);
    }
}

}  // namespace
}  // namespace kx::self_cmd::update
