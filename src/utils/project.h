// Which package manager governs the current directory.
#pragma once

#include <optional>

#include "platform/error.h"

namespace kx::project {

enum class ProjectType { Uv, Poetry, Cargo };

// The project type from the marker files of the current directory, after
// checking that its tool is on PATH ("{} not found on PATH" otherwise).
// Nothing when no marker file is present.
Result<std::optional<ProjectType>> detect();

}  // namespace kx::project
