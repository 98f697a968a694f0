#include "commands/setup/setup.h"

#include <string>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/streams.h"
#include "utils/project.h"
#include "utils/spinner.h"
#include "utils/tool_commands.h"

namespace kx::setup {

namespace {

using project::ProjectType;

const char* spinner_message(ProjectType type) {
    switch (type) {
        case ProjectType::Uv: return "Installing dependencies with uv...";
        case ProjectType::Poetry: return "Installing dependencies with poetry...";
        case ProjectType::Cargo: return "Building with cargo...";
    }
    panic("unknown project type");
}

// What one step of the run decided: go on, or stop now with this outcome.
// A dry run whose reader has gone stops with success.
struct Step {
    bool stop = false;
    Status outcome;
};

Step print_line(const std::string& line) {
    auto written = streams::write_all(1, line + "\n");
    if (!written) return {true, fail(std::move(written.error()).context("Failed to write to standard output"))};
    if (!*written) return {true, {}};
    return {};
}

// Removes the directory `name` of the current directory, or prints the
// command that would when dry_run is on.
Step remove_local(const std::string& name, bool dry_run) {
    if (dry_run) return print_line("rm -rf " + name);
    // The cause is part of the message: only the outermost one is shown.
    if (auto removed = fs::remove_tree(name); !removed) {
        std::string cause = removed.error().message();
        return {true, fail(std::move(removed.error()).context(fmt::format("Failed to remove {}: {}", name, cause)))};
    }
    return {};
}

}  // namespace

Status run(bool frozen, bool rm, bool dry_run) {
    if (rm) {
        if (auto step = remove_local(".venv", dry_run); step.stop) return step.outcome;
    }
    auto type = project::require_project();
    if (!type) return fail(std::move(type.error()));
    // Without a lock, poetry install would resolve afresh and write one:
    // the opposite of a frozen install. uv and cargo refuse by themselves.
    if (frozen && *type == ProjectType::Poetry && !fs::exists("poetry.lock"))
        return fail("poetry.lock not found: a frozen install needs the lock file");

    if (rm && *type == ProjectType::Cargo) {
        if (auto step = remove_local("target", dry_run); step.stop) return step.outcome;
    }
    const auto tool = tools::install(*type, frozen, rm);
    if (dry_run) return print_line(tool.command.display()).outcome;

    auto status = spinner::run_with_spinner_and_message(spinner_message(*type), tool.command, "Installation complete");
    // The spinner names no tool when one cannot be started; say which, over
    // the operating system's error.
    if (!status) return fail(Error(status.error().chain().back()).context("Failed to run " + tool.label));
    if (!status->success()) return fail(tools::failed(tool));
    return {};
}

}  // namespace kx::setup
