#include "commands/docker/build.h"

#include <cstdio>

#include <fmt/format.h>

#include "platform/console_stream.h"
#include "platform/paths.h"

namespace kx::docker::build {

namespace {

constexpr const char* DEFAULT_DOCKERFILE = "Dockerfile";

// The directory part of an absolute path; nothing for the root itself or a
// path without any separator.
std::optional<std::string> parent_dir(const std::string& path) {
    if (path.empty() || path == "/") return std::nullopt;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    if (slash == 0) return std::string("/");
    return trimmed.substr(0, slash);
}

}  // namespace

std::string chosen_dockerfile(const std::optional<std::string>& given, const std::optional<std::string>& cwd) {
    if (given) return *given;
    if (!cwd) return DEFAULT_DOCKERFILE;
    if (!cwd->empty() && cwd->back() == '/') return *cwd + DEFAULT_DOCKERFILE;
    return *cwd + "/" + DEFAULT_DOCKERFILE;
}

std::string chosen_context(const std::optional<std::string>& given, const std::string& resolved_dockerfile) {
    if (given) return *given;
    return parent_dir(resolved_dockerfile).value_or(".");
}

proc::Command build_command(const std::string& resolved_dockerfile, const std::optional<std::string>& tag,
                            bool no_cache, const std::string& context) {
    proc::Command cmd("docker", {"build", "-f", resolved_dockerfile});
    if (tag) {
        cmd.args.push_back("-t");
        cmd.args.push_back(*tag);
    }
    if (no_cache) cmd.args.push_back("--no-cache");
    cmd.args.push_back(context);
    return cmd;
}

Status run(const std::optional<std::string>& dockerfile, const std::optional<std::string>& tag, bool no_cache,
           const std::optional<std::string>& context) {
    std::optional<std::string> cwd;
    if (!dockerfile) {
        // A current directory that cannot be named leaves the bare relative
        // name; why it could not be named is not worth reporting here.
        if (auto dir = paths::current_dir()) cwd = std::move(*dir);
    }
    const std::string path = chosen_dockerfile(dockerfile, cwd);
    auto resolved = paths::canonicalize(path);
    if (!resolved) return fail(std::move(resolved.error()).context(fmt::format("Dockerfile path not found: {}", path)));

    // A status line: a failure to show it is no reason not to build.
    (void)console::standard_error().write(fmt::format("Building: {}\n", *resolved));
    std::fflush(stdout);

    const auto cmd = build_command(*resolved, tag, no_cache, chosen_context(context, *resolved));
    auto status = proc::run_foreground(cmd);
    if (!status) return fail(std::move(status.error()).context("Failed to run docker build"));
    if (!status->success()) return fail(fmt::format("docker build exited with {}", status->to_string()));
    return {};
}

}  // namespace kx::docker::build
