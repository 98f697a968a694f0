// How kestrix was installed, which decides both the registry asked for the
// latest version and the command that upgrades it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"

namespace kx::self_cmd {

enum class InstallMethod { Pip, Cargo };

// The outside programs this command runs, behind two calls so tests can
// answer in their place. `captured` runs with both outputs collected and the
// null device as input; `foreground` gives the child the terminal. Both
// return the start error unchanged when the program cannot be started.
struct Tools {
    std::function<Result<proc::Output>(const proc::Command&)> captured;
    std::function<Result<proc::ExitStatus>(const proc::Command&)> foreground;
};

// The real programs, found through PATH.
Tools system_tools();

// The rules that need no outside program, first that applies:
// a ".cargo" directory in the executable path -> Cargo; ".local" together with
// "bin" or "Scripts" -> Pip; the executable lying under `virtual_env`
// (compared component by component) -> Pip. Nothing when none applies or
// the path is unknown. An empty `virtual_env` names no directory.
std::optional<InstallMethod> method_from_path(const std::optional<std::string>& exe,
                                              const std::optional<std::string>& virtual_env);

// Whether `path` equals `dir` or lies below it, comparing whole components:
// "/a/b" lies under "/a" but not under "/a/bx". Repeated separators, a
// trailing separator and "." components do not count.
bool path_is_under(std::string_view path, std::string_view dir);

// The pip of the Python that runs kestrix: its own pip module
// (`<interpreter> -m pip …`), or uv aimed at it (`uv pip … --python
// <interpreter>`) when that Python has no pip module (environments made by
// uv), never whichever `pip` comes first on PATH. Whether the module is
// there is asked once, on first use (`<interpreter> -m pip --version`).
class Pip {
public:
    Pip(const Tools& tools, std::string interpreter) : tools_(tools), interpreter_(std::move(interpreter)) {}

    // The command for pip's `subcommand` with `args` after it.
    proc::Command command(const std::string& subcommand, std::vector<std::string> args) const;
    // `pip show kestrix` ran and exited 0.
    bool has_kestrix() const;
    // `pip install --upgrade kestrix` ran in the foreground and exited 0.
    bool upgrade() const;

private:
    const Tools& tools_;
    std::string interpreter_;
    mutable std::optional<bool> has_module_;
};

// Whether `cargo install --list` names kestrix: a line that, without the
// white space around it, begins with "kestrix " (a package line, not the
// binary listed under it). False when cargo cannot start, exits non-zero or
// prints invalid UTF-8.
bool cargo_lists_kestrix(const Tools& tools);

// The path rules, then pip's answer, then cargo's list: Pip when the
// running Python's pip has the package, Cargo when only cargo lists it, and
// Pip when neither knows it (kestrix runs in that Python, after all). `exe`
// is nothing when the executable path cannot be read.
InstallMethod detect_install_method(const Tools& tools, const Pip& pip, const std::optional<std::string>& exe,
                                    const std::optional<std::string>& virtual_env);

}  // namespace kx::self_cmd
