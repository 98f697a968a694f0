// Which package manager governs the current directory.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"

namespace kx::project {

enum class ProjectType { Uv, Poetry, Cargo };

// The program that serves the project type: "uv", "poetry" or "cargo".
const char* tool_name(ProjectType type);

// What the marker files of a directory say. `pyproject` holds the text of
// "pyproject.toml", or nothing when it is absent or cannot be read.
struct Markers {
    bool cargo_toml = false;
    bool uv_lock = false;
    bool poetry_lock = false;
    std::optional<std::string> pyproject;
};

// Pure: the project type the markers point to, first match wins:
// Cargo.toml, uv.lock, poetry.lock, a [project] table (uv), a
// [tool.poetry] table; nothing when none applies.
std::optional<ProjectType> choose_project(const Markers& markers);

// The project type from the marker files of the current directory, after
// checking that its tool is on PATH ("{} not found on PATH" over "cannot
// find binary path" otherwise). Nothing when no marker file is present; no
// PATH lookup is made then. File-system errors only make a marker absent.
Result<std::optional<ProjectType>> detect();

// The error every command reports when detect() finds nothing.
inline constexpr const char* NO_PROJECT_FOUND = "No uv/poetry/cargo project found";

// detect(), with "no project" turned into NO_PROJECT_FOUND.
Result<ProjectType> require_project();

}  // namespace kx::project
