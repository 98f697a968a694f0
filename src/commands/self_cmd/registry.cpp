#include "commands/self_cmd/registry.h"

#include <re2/re2.h>

#include "utils/utf8.h"

namespace kx::self_cmd {

const Registry PYPI{
    "KESTRIX_PYPI_URL",
    "https://pypi.org",
    "/pypi/kestrix/json",
    "Failed to fetch latest version from PyPI",
    "Failed to fetch latest version from PyPI",
    R"re("version"\s*:\s*"([^"]+)")re",
    "No version in PyPI API response (package may not exist)",
};

const Registry CRATES_IO{
    "KESTRIX_CRATES_URL",
    "https://crates.io",
    "/api/v1/crates/kestrix",
    "Failed to fetch latest version from crates.io",
    "Failed to fetch latest version",
    R"re("newest_version"\s*:\s*"([^"]+)")re",
    "No newest_version in crates.io API response",
};

const Registry& registry_for(InstallMethod method) { return method == InstallMethod::Pip ? PYPI : CRATES_IO; }

std::string registry_url(const Registry& registry, const std::optional<std::string>& base_override) {
    std::string base = base_override && !base_override->empty() ? *base_override : registry.default_base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + registry.path;
}

Result<std::string> parse_latest_version(const Registry& registry, std::string_view body) {
    auto text = utf8::decode(body);
    if (!text) return fail(std::move(text.error()));
    RE2::Options options;
    options.set_log_errors(false);
    const RE2 re(registry.pattern, options);
    if (!re.ok()) return fail(Error(re.error()).context("Failed to create regex"));
    std::string version;
    if (!RE2::PartialMatch(*text, re, &version)) return fail(registry.no_match);
    return version;
}

Result<std::string> get_latest_version(const Registry& registry, const Tools& tools,
                                       const std::optional<std::string>& base_override) {
    auto out = tools.captured(proc::Command("curl", {"-s", registry_url(registry, base_override)}));
    if (!out) return fail(std::move(out.error()).context(registry.start_error));
    if (!out->status.success()) return fail(registry.exit_error);
    return parse_latest_version(registry, out->out);
}

}  // namespace kx::self_cmd
