/*
 * Holds the two registry records and turns one of them into a version string. registry_for picks
 * the record from the install method, and registry_url builds the address from an override or the
 * default. get_latest_version runs curl through the captured tool and hands its standard output to
 * parse_latest_version, which decodes the body, matches the record's pattern and checks the result
 * with is_plain_version. No state is kept between calls, and each parse compiles its pattern
 * afresh.
 */
#include "commands/self_cmd/registry.h"

#include <algorithm>

#include <fmt/format.h>
#include <re2/re2.h>

#include "commands/self_cmd/version.h"

#include "utils/utf8.h"

namespace kx::self_cmd {

// PyPI's start and exit messages are the same text, so these two failures differ only in the error
// chain under the message.
const Registry PYPI{
    "PyPI",
    "KESTRIX_PYPI_URL",
    "https://pypi.org",
    "/pypi/kestrix/json",
    "Failed to fetch latest version from PyPI",
    "Failed to fetch latest version from PyPI",
    R"re("version"\s*:\s*"([^"]+)")re",
    "No version in PyPI API response (package may not exist)",
};

const Registry CRATES_IO{
    "crates.io",
    "KESTRIX_CRATES_URL",
    "https://crates.io",
    "/api/v1/crates/kestrix",
    "Failed to fetch latest version from crates.io",
    "Failed to fetch latest version",
    R"re("newest_version"\s*:\s*"([^"]+)")re",
    "No newest_version in crates.io API response",
};

// Every method other than Pip maps to crates.io.
const Registry& registry_for(InstallMethod method) { return method == InstallMethod::Pip ? PYPI : CRATES_IO; }

Result<std::string> registry_url(const Registry& registry, const std::optional<std::string>& base_override) {
    std::string base = base_override && !base_override->empty() ? *base_override : registry.default_base;
    const bool web = base.starts_with("http://") || base.starts_with("https://");
    // Bytes 0x00 to 0x20 and 0x7f are refused, but bytes above 0x7f pass through the unsigned
    // cast, so a UTF-8 host name still counts as one word.
    const bool one_word = std::none_of(base.begin(), base.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte == 0x7f;
    });
    if (!web || !one_word) return fail(fmt::format("{} must be an http or https address", registry.base_env));
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + registry.path;
}

Result<std::string> parse_latest_version(const Registry& registry, std::string_view body) {
    auto text = utf8::decode(body);
    if (!text) return fail(std::move(text.error()));
    RE2::Options options;
    // A bad pattern is reported only through re.ok() below, not logged by RE2.
    options.set_log_errors(false);
    const RE2 re(registry.pattern, options);
    if (!re.ok()) return fail(Error(re.error()).context("Failed to create regex"));
    std::string version;
    // PartialMatch searches the whole body for the first match and stores only its first capture
    // group in version.
    if (!RE2::PartialMatch(*text, re, &version)) return fail(registry.no_match);
    // Shown on the terminal and compared: only a plain version will do.
    if (!is_plain_version(version))
        return fail(fmt::format("{} reported a version that is not a plain version string", registry.name));
    return version;
}

Result<std::string> get_latest_version(const Registry& registry, const Tools& tools,
                                       const std::optional<std::string>& base_override) {
    auto url = registry_url(registry, base_override);
    if (!url) return fail(std::move(url.error()));
    // Bounded waits: a registry that never answers is a failed fetch.
    auto out = tools.captured(proc::Command("curl", {"-s", "--connect-timeout", "10", "--max-time", "60", *url}));
    if (!out) return fail(std::move(out.error()).context(registry.start_error));
    if (!out->status.success()) return fail(registry.exit_error);
    return parse_latest_version(registry, out->out);
}

}  // namespace kx::self_cmd
