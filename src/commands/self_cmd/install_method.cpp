/*
 * Works out whether the program was installed with pip or with cargo. The executable path and
 * virtual environment are checked first, then pip is asked whether it has the package, then
 * cargo's install list. Pip builds its commands either as `interpreter -m pip` or as `uv pip
 * --python interpreter`. It probes once for the pip module and caches the answer. Tools wraps two
 * runners: one captures output with null input and one runs in the foreground.
 */
#include "commands/self_cmd/install_method.h"

#include <algorithm>
#include <vector>

#include "utils/lines.h"
#include "utils/utf8.h"

namespace kx::self_cmd {

namespace {

constexpr const char* PACKAGE = "kestrix";

// The path's components; a leading "/" is a component of its own so that an
// absolute path never lies under a relative one or the reverse.
std::vector<std::string_view> components(std::string_view path) {
    // For example, "/a/./b//c" gives "/", "a", "b", "c"; empty and "." parts are dropped, while
    // ".." is kept as it stands.
    std::vector<std::string_view> parts;
    if (path.starts_with('/')) parts.push_back("/");
    size_t pos = 0;
    // Using `<=` lets the part after the last slash be read; a trailing slash only yields an empty
    // part, which is skipped.
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        const auto part = path.substr(pos, next - pos);
        if (!part.empty() && part != ".") parts.push_back(part);
        pos = next + 1;
    }
    return parts;
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

}  // namespace

Tools system_tools() {
    return Tools{
        [](const proc::Command& cmd) { return proc::run_captured(cmd, proc::Input::Null); },
        [](const proc::Command& cmd) { return proc::run_foreground(cmd); },
    };
}

// The comparison is by component, so "/opt/venv/bin/x" lies under "/opt/venv" but "/opt/venvs"
// does not, and a path counts as lying under itself.
bool path_is_under(std::string_view path, std::string_view dir) {
    const auto p = components(path);
    const auto d = components(dir);
    if (d.size() > p.size()) return false;
    for (size_t i = 0; i < d.size(); ++i)
        if (p[i] != d[i]) return false;
    return true;
}

std::optional<InstallMethod> method_from_path(const std::optional<std::string>& exe,
                                              const std::optional<std::string>& virtual_env) {
    if (!exe) return std::nullopt;
    const auto parts = components(*exe);
    // A ".cargo" component anywhere in the path means Cargo.
    if (std::find(parts.begin(), parts.end(), ".cargo") != parts.end()) return InstallMethod::Cargo;
    // These are plain substring checks, not component checks: ".local" plus "bin" or "Scripts"
    // anywhere in the path.
    if (contains(*exe, ".local") && (contains(*exe, "bin") || contains(*exe, "Scripts"))) return InstallMethod::Pip;
    // An empty virtual environment value is ignored, not treated as a root.
    if (virtual_env && !virtual_env->empty() && path_is_under(*exe, *virtual_env)) return InstallMethod::Pip;
    return std::nullopt;
}

proc::Command Pip::command(const std::string& subcommand, std::vector<std::string> args) const {
    // The probe runs once, and its result is kept in `has_module_` for later commands.
    if (!has_module_) {
        auto version = tools_.captured(proc::Command(interpreter_, {"-m", "pip", "--version"}));
        has_module_ = version && version->status.success();
    }
    if (*has_module_) {
        std::vector<std::string> full{"-m", "pip", subcommand};
        full.insert(full.end(), args.begin(), args.end());
        return proc::Command(interpreter_, std::move(full));
    }
    // Without the pip module, the same subcommand goes through uv, aimed at this interpreter.
    std::vector<std::string> full{"pip", subcommand, "--python", interpreter_};
    full.insert(full.end(), args.begin(), args.end());
    return proc::Command("uv", std::move(full));
}

bool Pip::has_kestrix() const {
    auto out = tools_.captured(command("show", {PACKAGE}));
    return out && out->status.success();
}

bool Pip::upgrade() const {
    auto status = tools_.foreground(command("install", {"--upgrade", PACKAGE}));
    return status && status->success();
}

bool cargo_lists_kestrix(const Tools& tools) {
    auto out = tools.captured(proc::Command("cargo", {"install", "--list"}));
    if (!out || !out->status.success()) return false;
    auto text = utf8::decode(out->out);
    if (!text) return false;
    for (const auto line : lines::split(*text))
        if (lines::trim(line).starts_with("kestrix ")) return true;
    return false;
}

InstallMethod detect_install_method(const Tools& tools, const Pip& pip, const std::optional<std::string>& exe,
                                    const std::optional<std::string>& virtual_env) {
    if (auto method = method_from_path(exe, virtual_env)) return *method;
    if (pip.has_kestrix()) return InstallMethod::Pip;
    // When neither pip nor cargo confirms an install, the answer defaults to Pip.
    return cargo_lists_kestrix(tools) ? InstallMethod::Cargo : InstallMethod::Pip;
}

}  // namespace kx::self_cmd
