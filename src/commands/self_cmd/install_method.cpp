#include "commands/self_cmd/install_method.h"

#include <vector>

#include "utils/lines.h"
#include "utils/utf8.h"

namespace kx::self_cmd {

namespace {

constexpr const char* PACKAGE = "kestrix";

// The path's components; a leading "/" is a component of its own so that an
// absolute path never lies under a relative one or the reverse.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.starts_with('/')) parts.push_back("/");
    size_t pos = 0;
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

// True when the command ran and exited 0; nothing when it could not start.
std::optional<bool> show_succeeds(const Tools& tools, proc::Command cmd) {
    auto out = tools.captured(cmd);
    if (!out) return std::nullopt;
    return out->status.success();
}

}  // namespace

Tools system_tools() {
    return Tools{
        [](const proc::Command& cmd) { return proc::run_captured(cmd, proc::Input::Null); },
        [](const proc::Command& cmd) { return proc::run_foreground(cmd); },
    };
}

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
    if (contains(*exe, ".cargo")) return InstallMethod::Cargo;
    if (contains(*exe, ".local") && (contains(*exe, "bin") || contains(*exe, "Scripts"))) return InstallMethod::Pip;
    if (virtual_env && !virtual_env->empty() && path_is_under(*exe, *virtual_env)) return InstallMethod::Pip;
    return std::nullopt;
}

bool pip_has_kestrix(const Tools& tools) {
    if (auto pip = show_succeeds(tools, proc::Command("pip", {"show", PACKAGE}))) return *pip;
    return show_succeeds(tools, proc::Command("uv", {"pip", "show", PACKAGE})).value_or(false);
}

bool run_pip_upgrade(const Tools& tools) {
    if (auto pip = tools.foreground(proc::Command("pip", {"install", "--upgrade", PACKAGE}))) return pip->success();
    auto uv = tools.foreground(proc::Command("uv", {"pip", "install", "--upgrade", PACKAGE}));
    return uv && uv->success();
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

InstallMethod detect_install_method(const Tools& tools, const std::optional<std::string>& exe,
                                    const std::optional<std::string>& virtual_env) {
    if (auto method = method_from_path(exe, virtual_env)) return *method;
    const bool in_cargo = cargo_lists_kestrix(tools);
    bool in_pip = pip_has_kestrix(tools);
    // Installed both ways: pip still decides, on a fresh answer.
    if (in_cargo && in_pip) in_pip = pip_has_kestrix(tools);
    return in_pip ? InstallMethod::Pip : InstallMethod::Cargo;
}

}  // namespace kx::self_cmd
