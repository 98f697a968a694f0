// Installed-package listings of uv, poetry and cargo.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "utils/project.h"

namespace kx::packages {

using project::ProjectType;

// The installed package names, in the tool's order.
Result<std::vector<std::string>> list(ProjectType type);

// The installed version of one package; nothing when the tool does not know it.
Result<std::optional<std::string>> get_installed_version(ProjectType type, const std::string& name);

}  // namespace kx::packages
