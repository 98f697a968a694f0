// How kestrix was installed, which decides both the registry asked for the
// latest version and the command that upgrades it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
// ".cargo" anywhere in the executable path -> Cargo; ".local" together with
// "bin" or "Scripts" -> Pip; the executable lying under `virtual_env`
// (compared component by component) -> Pip. Nothing when none applies or
// the path is unknown. An empty `virtual_env` names no directory.
std::optional<InstallMethod> method_from_path(const std::optional<std::string>& exe,
                                              const std::optional<std::string>& virtual_env);

// Whether `path` equals `dir` or lies below it, comparing whole components:
// "/a/b" lies under "/a" but not under "/a/bx". Repeated separators, a
// trailing separator and "." components do not count.
bool path_is_under(std::string_view path, std::string_view dir);

// `pip show kestrix` exits 0. Only when pip cannot be started at all,
// `uv pip show kestrix` answers instead; a pip that runs and says no is final.
bool pip_has_kestrix(const Tools& tools);

// `pip install --upgrade kestrix` in the foreground exited 0; when pip cannot
// be started, `uv pip install --upgrade kestrix` in its place. False when
// neither can be started.
bool run_pip_upgrade(const Tools& tools);

// Whether `cargo install --list` names kestrix: a line that, without the
// white space around it, begins with "kestrix " (a package line, not the
// binary listed under it). False when cargo cannot start, exits non-zero or
// prints invalid UTF-8.
bool cargo_lists_kestrix(const Tools& tools);

// The path rules, then cargo's list and pip's answer: Pip when pip has the
// package, Cargo otherwise. A listing in cargo never decides alone; when
// cargo lists kestrix and pip has it too, pip is asked once more and that
// later answer stands. `exe` is nothing when the executable path cannot be
// read.
InstallMethod detect_install_method(const Tools& tools, const std::optional<std::string>& exe,
                                    const std::optional<std::string>& virtual_env);

}  // namespace kx::self_cmd
