// The latest published version of kestrix, asked of a package registry
// through `curl`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/self_cmd/install_method.h"
#include "platform/error.h"

namespace kx::self_cmd {

// One registry: where it is and how its answers and failures read.
struct Registry {
    const char* name;          // as the user knows it, in messages
    const char* base_env;      // environment variable that overrides the base address
    const char* default_base;  // scheme and host of the public registry
    const char* path;          // fixed path of the package's record
    const char* start_error;   // curl cannot be started
    const char* exit_error;    // curl exits non-zero
    const char* pattern;       // first capture group is the version
    const char* no_match;      // the body holds no version
};

extern const Registry PYPI;
extern const Registry CRATES_IO;

// The registry the install method is upgraded from.
const Registry& registry_for(InstallMethod method);

// base + path, the base being the override when it is set and not empty,
// else the registry's default; trailing "/" of the base are dropped. An
// override that is not an http:// or https:// address, or that holds white
// space or control characters, is the error "<base_env> must be an http or
// https address" (it would otherwise reach curl as an option or a file).
Result<std::string> registry_url(const Registry& registry, const std::optional<std::string>& base_override);

// The version in a response body: the first capture group of the first
// match of the registry's pattern, unchanged. Errors: the UTF-8 decoder's
// message for an invalid body; "Failed to create regex" over the compile
// error; the registry's no-match message; "<name> reported a version that
// is not a plain version string" when it is not one (is_plain_version).
Result<std::string> parse_latest_version(const Registry& registry, std::string_view body);

// Runs `curl -s --connect-timeout 10 --max-time 60 <url>` through
// `tools.captured` (a registry that never answers ends as a failed fetch)
// and parses its standard output. Errors: registry_url's; the registry's start error over the start error; its
// exit error for a non-zero status; those of parse_latest_version.
Result<std::string> get_latest_version(const Registry& registry, const Tools& tools,
                                       const std::optional<std::string>& base_override);

}  // namespace kx::self_cmd
