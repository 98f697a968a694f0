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

// The installed version of one package; nothing when the tool does not know
// it or exits non-zero (an empty text is a version, distinct from nothing).
// Errors: a start failure or output that is not valid UTF-8.
Result<std::optional<std::string>> get_installed_version(ProjectType type, const std::string& name);
// The same through another runner (tests).
Result<std::optional<std::string>> get_installed_version_using(tools::CommandRunner& runner, ProjectType type,
                                                               const std::string& name);

// The pure readers of the listings above, taking the tool's standard output.
std::vector<std::string> parse_names(ProjectType type, std::string_view output);
std::optional<std::string> parse_version(ProjectType type, std::string_view output, std::string_view name);

}  // namespace kx::packages
