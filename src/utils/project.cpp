#include "utils/project.h"

#include <fmt/format.h>

#include "platform/fs.h"
#include "utils/utf8.h"

namespace kx::project {

const char* tool_name(ProjectType type) {
    switch (type) {
        case ProjectType::Uv: return "uv";
        case ProjectType::Poetry: return "poetry";
        case ProjectType::Cargo: return "cargo";
    }
    panic("unknown project type");
}

std::optional<ProjectType> choose_project(const Markers& markers) {
    auto pyproject_has = [&](std::string_view table) {
        return markers.pyproject && markers.pyproject->find(table) != std::string::npos;
    };
    if (markers.cargo_toml) return ProjectType::Cargo;
    // A lock file names its tool outright. Poetry 2 writes the standard
    // [project] table too, so that table alone must not outrank poetry.lock.
    if (markers.uv_lock) return ProjectType::Uv;
    if (markers.poetry_lock) return ProjectType::Poetry;
    if (pyproject_has("[project]")) return ProjectType::Uv;
    if (pyproject_has("[tool.poetry]")) return ProjectType::Poetry;
    return std::nullopt;
}

Result<std::optional<ProjectType>> detect() {
    Markers markers;
    markers.cargo_toml = fs::exists("Cargo.toml");
    markers.uv_lock = fs::exists("uv.lock");
    markers.poetry_lock = fs::exists("poetry.lock");
    if (fs::exists("pyproject.toml")) {
        // Text that is not valid UTF-8 cannot be read as text, so it names no table.
        auto text = fs::read_file("pyproject.toml");
        if (text && utf8::decode(*text)) markers.pyproject = std::move(*text);
    }
    auto type = choose_project(markers);
    if (!type) return std::optional<ProjectType>{};
    if (auto found = fs::find_executable(tool_name(*type)); !found)
        return fail(std::move(found.error()).context(fmt::format("{} not found on PATH", tool_name(*type))));
    return type;
}

Result<ProjectType> require_project() {
    auto detected = detect();
    if (!detected) return fail(std::move(detected.error()));
    if (!*detected) return fail(NO_PROJECT_FOUND);
    return **detected;
}

}  // namespace kx::project
