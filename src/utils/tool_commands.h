// Every uv, poetry and cargo command line the package tooling runs, and the
// wording of their failures, in one place.
//
// Each command carries a label, the tool and its subcommand ("uv pip list",
// "cargo tree"), used in "Failed to run {label}" when it cannot be started
// and "{label} failed" when it exits non-zero.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"
#include "utils/project.h"

namespace kx::tools {

using project::ProjectType;

struct ToolCommand {
    proc::Command command;
    std::string label;
};

// The package listing parsed for names: "uv pip list", "poetry show",
// "cargo tree --depth 1 --format {p}".
ToolCommand list_names(ProjectType type);
// The listing `show` prints: "uv pip list", "poetry show", "cargo tree".
ToolCommand list_for_show(ProjectType type);
// Package names come from a tool's listing, so one may start with "-". Such
// a name never becomes an option: where the tool takes names as operands
// (uv pip show, poetry show, poetry update) a "--" goes before them; where
// it takes them as option values (uv lock, cargo) the name is refused with
// the error "Refusing package name \"{}\": {tool} would take it for an
// option". Names that do not start with "-" give the plain command lines.

// One package's version: "uv pip show NAME", "poetry show NAME",
// "cargo tree -p NAME --depth 0".
Result<ToolCommand> installed_version(ProjectType type, const std::string& name);

// Updating everything: "uv lock --upgrade", "poetry update", "cargo update".
ToolCommand update_all(ProjectType type);
// Updating the named packages: "uv lock --upgrade-package A --upgrade-package B",
// "poetry update A B", "cargo update -p A -p B".
Result<ToolCommand> update_named(ProjectType type, const std::vector<std::string>& names);
// What follows either uv lock: "uv sync --all-extras".
ToolCommand uv_sync_after_lock();

// The install `setup` runs: "uv sync --all-extras [--frozen] [--no-cache]",
// "poetry install --all-extras [--sync] [--no-cache]", "cargo build [--frozen]".
ToolCommand install(ProjectType type, bool frozen, bool no_cache);

// Runs commands with captured output and empty standard input. An interface
// so tests can record what would run and answer with made-up output.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // The finished child's status and output, or the start error.
    virtual Result<proc::Output> run(const proc::Command& command) = 0;
};

// Runs real child processes. Shared and stateless; safe from any thread.
CommandRunner& system_runner();

// Runs the command; a start failure becomes "Failed to run {label}" over the
// operating system's error.
Result<proc::Output> run(CommandRunner& runner, const ToolCommand& tool);

// "{label} failed".
Error failed(const ToolCommand& tool);

}  // namespace kx::tools
