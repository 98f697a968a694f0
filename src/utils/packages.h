// Installed-package listings of uv, poetry and cargo, and the installed
// version of one package, read from the tools' own listing commands.
//
// Names and versions are returned as the tool printed them. The tools'
// standard error is captured and never shown. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "utils/project.h"
#include "utils/tool_commands.h"

namespace kx::packages {

using project::ProjectType;

// The installed package names, in the tool's order (neither sorted nor
// de-duplicated). Errors: "Failed to run {tool} {subcommand}" when the tool
// cannot be started, "{tool} {subcommand} failed" on a non-zero exit, and
// an invalid-UTF-8 error when its output is not text.
Result<std::vector<std::string>> list(ProjectType type);
// The same through another runner (tests).
Result<std::vector<std::string>> list_using(tools::CommandRunner& runner, ProjectType type);

// A listed package: its name and, for Cargo, the version its listing line
// shows (empty for uv and poetry, whose listings are read for names only).
struct Listed {
    std::string name;
    std::string version;
    bool operator==(const Listed&) const = default;
};

// The listing as list() reads it, with the versions Cargo shows.
Result<std::vector<Listed>> list_entries(ProjectType type);
Result<std::vector<Listed>> list_entries_using(tools::CommandRunner& runner, ProjectType type);

// How one chosen package is named to its tool. `name` is what the user sees
// (progress lines, messages); `spec` is what the update and the version
// read before it pass to the tool; `spec_after` reads the version once the
// update has run.
struct Target {
    std::string name;
    std::string spec;
    std::string spec_after;
    bool operator==(const Target&) const = default;
};

// Pure. A Cargo name that the lock holds more than once (a renamed
// dependency, or one pulled in again at another major version), or that
// the listing shows at two versions, is ambiguous to Cargo alone: it is
// named "name@version" with the version of its first listing line, and read
// back as "name@{compatible part}" ("alpha@1" for 1.0.0, "alpha@0.3" for
// 0.3.1, "alpha@0.0.2" for 0.0.2), the range an update keeps it in. Every
// other name, and every uv or poetry name, is itself throughout.
std::vector<Target> targets(ProjectType type, const std::vector<std::string>& chosen,
                            const std::vector<Listed>& listed, std::string_view cargo_lock);

// The text of the Cargo.lock that governs the current directory: the first
// one found from here upwards; empty when there is none or it cannot be read.
std::string read_cargo_lock();

// The installed version of one package; nothing when the tool does not know
// it or exits non-zero (an empty text is a version, distinct from nothing).
// For Cargo `name` may be a "name@version" spec; the line read is the one of
// the name before the "@". Errors: a start failure, output that is not
// valid UTF-8, or a name refused as an option (tool_commands.h).
Result<std::optional<std::string>> get_installed_version(ProjectType type, const std::string& name);
// The same through another runner (tests).
Result<std::optional<std::string>> get_installed_version_using(tools::CommandRunner& runner, ProjectType type,
                                                               const std::string& name);

// The pure readers of the listings above, taking the tool's standard output.
std::vector<std::string> parse_names(ProjectType type, std::string_view output);
std::optional<std::string> parse_version(ProjectType type, std::string_view output, std::string_view name);

}  // namespace kx::packages
