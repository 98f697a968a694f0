/*
 * Checks the latest-version lookup for the PYPI and CRATES_IO registries. parse_latest_version
 * pulls one string field out of the raw response text and refuses anything that is not a plain
 * version or not valid UTF-8. get_latest_version checks an optional base address, runs curl
 * through Tools and parses its output. outcome turns each result into one comparable string, so
 * every case is a single equality that includes the full error chain.
 */
#include "commands/self_cmd/registry.h"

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

// The value, or the whole error chain joined with " | ".
std::string outcome(const Result<std::string>& r) {
    if (r) return "ok: " + *r;
    std::string text = "error: ";
    // "error: " is 7 characters long, so the size test puts " | " only between messages: a chain
    // of "A" and "B" gives "error: A | B".
    for (const auto& m : r.error().chain()) text += (text.size() > 7 ? " | " : "") + m;
    return text;
}

// PyPI reads the first "version" key in the text, whatever object holds it, so the earlier "0.1"
// wins; crates.io reads only "newest_version". Spaces, tabs and newlines may sit around the colon,
// and an empty value counts as missing.
TEST(Registry, ParsesTheFirstVersionOfTheBody) {
    struct Case {
        const Registry* registry;
        std::string body;
        std::string want;
    };
    // Bytes that are not UTF-8 give a decoding error with the byte offset. In {"version":
    // "1.0\xFF"} the 0xFF byte sits at index 16, and the crates.io body cut off after \xE2\x82
    // ends a sequence early at index 23.
    const Case cases[] = {
        {&PYPI, R"({"info": {"name": "kestrix", "version": "0.9.0"}, "releases": {}})", "ok: 0.9.0"},
        {&PYPI, "{\"version\"\n  :\t\"1.0.0rc1\"}", "ok: 1.0.0rc1"},
        // The first match wins, wherever it is.
        {&PYPI, R"({"urls":[{"version":"0.1"}], "info":{"version":"0.9.0"}})", "ok: 0.1"},
        {&PYPI, R"({"version": ""})", "error: No version in PyPI API response (package may not exist)"},
        {&PYPI, "<html><title>404 Not Found</title></html>",
         "error: No version in PyPI API response (package may not exist)"},
        // crates.io answers carry many "version" keys; only newest_version counts.
        {&CRATES_IO, R"({"crate":{"max_version":"0.9.1","newest_version":"0.9.0"},"versions":[{"num":"0.9.0"}]})",
         "ok: 0.9.0"},
        {&CRATES_IO, R"({"version": "0.9.0"})", "error: No newest_version in crates.io API response"},
        {&CRATES_IO, R"({"errors":[{"detail":"Not Found"}]})", "error: No newest_version in crates.io API response"},
        // Only a plain version string is taken: it is shown and compared.
        {&PYPI, R"({"version": "1.0.0-rc.1+build_7!x"})", "ok: 1.0.0-rc.1+build_7!x"},
        {&PYPI, "{\"version\": \"1.0\xC3\xA9\"}", "error: PyPI reported a version that is not a plain version string"},
        {&PYPI, R"({"version": "v9.9.9\u001b[2J"})",
         "error: PyPI reported a version that is not a plain version string"},
        {&CRATES_IO, "{\"newest_version\": \"v9.9.9\x1b[2J\x1b[31mHACKED\"}",
         "error: crates.io reported a version that is not a plain version string"},
        {&CRATES_IO, R"({"newest_version": "1.0 beta"})",
         "error: crates.io reported a version that is not a plain version string"},
        {&PYPI, "{\"version\": \"" + std::string(64, '1') + "\"}", "ok: " + std::string(64, '1')},
        {&PYPI, "{\"version\": \"" + std::string(65, '1') + "\"}",
         "error: PyPI reported a version that is not a plain version string"},
        {&PYPI, "{\"version\": \"1.0\xFF\"}", "error: invalid utf-8 sequence of 1 bytes from index 16"},
        {&CRATES_IO, "{\"newest_version\": \"1.0\xE2\x82", "error: incomplete utf-8 byte sequence from index 23"},
    };
    // A plain version is at most 64 characters: 64 ones pass and 65 fail. Letters, digits, ".",
    // "-", "+", "_" and "!" are accepted. A space, a non-ASCII letter or a control character is
    // refused, whether raw or written as a JSON escape.
    for (const auto& c : cases) EXPECT_EQ(outcome(parse_latest_version(*c.registry, c.body)), c.want) << c.body;
}

// The command is always curl with -s, a 10 s connect timeout and a 60 s total limit, followed by
// the base plus the registry's path. An unset or empty base uses the public host, and a trailing
// slash on the base is not doubled. A curl that cannot start keeps its cause under the fetch
// failure. A non-zero exit fails without parsing, even when the output holds a version.
TEST(Registry, QueriesThroughCurl) {
    struct Case {
        const Registry* registry;
        std::optional<std::string> base;
        Answer curl;
        std::string want_call;
        std::string want;
    };
    const Case cases[] = {
        {&PYPI, nullopt, exits(0, R"({"version":"0.9.0"})"), "curl -s --connect-timeout 10 --max-time 60 https://pypi.org/pypi/kestrix/json",
         "ok: 0.9.0"},
        {&CRATES_IO, nullopt, exits(0, R"({"newest_version":"1.2.3"})"),
         "curl -s --connect-timeout 10 --max-time 60 https://crates.io/api/v1/crates/kestrix", "ok: 1.2.3"},
        {&PYPI, "http://127.0.0.1:8080/", exits(0, R"({"version":"0.9.0"})"),
         "curl -s --connect-timeout 10 --max-time 60 http://127.0.0.1:8080/pypi/kestrix/json", "ok: 0.9.0"},
        {&CRATES_IO, "", exits(0, R"({"newest_version":"1.2.3"})"),
         "curl -s --connect-timeout 10 --max-time 60 https://crates.io/api/v1/crates/kestrix", "ok: 1.2.3"},
        {&PYPI, nullopt, MISSING, "curl -s --connect-timeout 10 --max-time 60 https://pypi.org/pypi/kestrix/json",
         "error: Failed to fetch latest version from PyPI | No such file or directory (os error 2)"},
        {&CRATES_IO, nullopt, MISSING, "curl -s --connect-timeout 10 --max-time 60 https://crates.io/api/v1/crates/kestrix",
         "error: Failed to fetch latest version from crates.io | No such file or directory (os error 2)"},
        {&PYPI, nullopt, exits(6, R"({"version":"0.9.0"})"), "curl -s --connect-timeout 10 --max-time 60 https://pypi.org/pypi/kestrix/json",
         "error: Failed to fetch latest version from PyPI"},
        {&CRATES_IO, nullopt, exits(7), "curl -s --connect-timeout 10 --max-time 60 https://crates.io/api/v1/crates/kestrix",
         "error: Failed to fetch latest version"},
        // Curl ends a registry that never answers with status 28.
        {&PYPI, nullopt, exits(28), "curl -s --connect-timeout 10 --max-time 60 https://pypi.org/pypi/kestrix/json",
         "error: Failed to fetch latest version from PyPI"},
    };
    for (const auto& c : cases) {
        // A fresh FakeTools per case makes calls hold only this case's command, so exactly one
        // curl run is asserted.
        FakeTools fake({{"curl", c.curl}});
        EXPECT_EQ(outcome(get_latest_version(*c.registry, fake.tools(), c.base)), c.want);
        EXPECT_EQ(fake.calls, Strings{c.want_call});
    }
}

// A base address that is not a web address never reaches curl, where it
// would be an option ("-K/etc/x") or a local file ("file:///").
TEST(Registry, BaseAddressesAreWebAddressesOnly) {
    // Each error names the environment variable for that registry's base.
    const std::string PYPI_ERROR = "error: KESTRIX_PYPI_URL must be an http or https address";
    const std::string CRATES_ERROR = "error: KESTRIX_CRATES_URL must be an http or https address";
    struct Case {
        const Registry* registry;
        std::string base;
        std::string want;
    };
    // Only the https address is accepted. Options, file and ftp schemes, an embedded newline, a
    // misspelt scheme and a bare host with port are all refused.
    const Case cases[] = {
        {&PYPI, "https://mirror.example/", "ok: 0.9.0"},
        {&PYPI, "-K/etc/passwd", PYPI_ERROR},
        {&PYPI, "--output=/tmp/x http://a", PYPI_ERROR},
        {&PYPI, "file:///etc", PYPI_ERROR},
        {&PYPI, "ftp://mirror", PYPI_ERROR},
        {&PYPI, "http://a\nb", PYPI_ERROR},
        {&PYPI, "HTTP//a", PYPI_ERROR},
        {&CRATES_IO, "127.0.0.1:8080", CRATES_ERROR},
    };
    for (const auto& c : cases) {
        FakeTools fake({{"curl", exits(0, R"({"version":"0.9.0"})")}});
        EXPECT_EQ(outcome(get_latest_version(*c.registry, fake.tools(), c.base)), c.want) << c.base;
        // An empty call list shows the check happens before curl is started.
        if (c.want.starts_with("error")) {
            EXPECT_EQ(fake.calls, Strings{}) << c.base;
        }
    }
}

}  // namespace
}  // namespace kx::self_cmd
