/*
 * Runs the package-manager steps of `update` through a CommandRunner, one at a time, and stops at
 * the first step that cannot start or that fails. For uv, a successful lock step is followed by a
 * sync. Each started step's output goes to a VerboseLog, which keeps it only in verbose mode and
 * writes it all out later. The dry-run functions build the same commands as text instead of
 * running them.
 */
#include "commands/update/operations.h"

#include <fmt/format.h>

#include "platform/console_stream.h"

namespace kx::update {

namespace {

// Runs one command, keeping its output for --verbose whenever it started.
Status run_step(const tools::ToolCommand& tool, tools::CommandRunner& runner, VerboseLog& log) {
    auto output = tools::run(runner, tool);
    if (!output) return fail(std::move(output.error()));
    // Recorded before the exit status is checked, so a failing step's output still reaches
    // --verbose.
    log.record(*output);
    if (!output->status.success()) return fail(tools::failed(tool));
    return {};
}

// The lock (or update) step, then for uv the sync that follows it.
Status run_with_sync(ProjectType type, const tools::ToolCommand& first, tools::CommandRunner& runner,
                     VerboseLog& log) {
    if (auto s = run_step(first, runner, log); !s) return s;
    // The early return above means the sync is reached only after the lock step succeeded.
    if (type == ProjectType::Uv) return run_step(tools::uv_sync_after_lock(), runner, log);
    return {};
}

}  // namespace

void VerboseLog::record(const proc::Output& output) {
    if (!on_) return;
    // Successive steps append in run order, so for uv the lock's output comes before the sync's.
    out_ += output.out;
    err_ += output.err;
}

void VerboseLog::write_out() const {
    if (!on_) return;
    auto& out = console::standard_output();
    auto& err = console::standard_error();
    (void)out.write(out_);
    (void)err.write(err_);
    (void)out.flush();
    (void)err.flush();
}

std::string dry_run_all(ProjectType type) {
    std::string text = tools::update_all(type).command.display() + "\n";
    if (type == ProjectType::Uv) text += tools::uv_sync_after_lock().command.display() + "\n";
    return text;
}

Result<std::string> dry_run_named(ProjectType type, const std::vector<std::string>& names) {
    auto tool = tools::update_named(type, names);
    if (!tool) return fail(std::move(tool.error()));
    // Poetry and Cargo take every name in one command, so their single display line is the whole
    // dry run.
    if (type != ProjectType::Uv) return tool->command.display() + "\n";
    // One line per package, the name quoted; the real run locks them all at once.
    std::string text;
    for (const auto& name : names) text += fmt::format("uv lock --upgrade-package \"{}\"\n", name);
    return text + tools::uv_sync_after_lock().command.display() + "\n";
}

Status update_all_op(ProjectType type, tools::CommandRunner& runner, VerboseLog& log) {
    return run_with_sync(type, tools::update_all(type), runner, log);
}

Status update_named_op(ProjectType type, const std::vector<std::string>& names, tools::CommandRunner& runner,
                       VerboseLog& log) {
    auto tool = tools::update_named(type, names);
    // A refused name returns here before the runner is used, so no command starts.
    if (!tool) return fail(std::move(tool.error()));
    return run_with_sync(type, *tool, runner, log);
}

}  // namespace kx::update
