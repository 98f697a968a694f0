// The package-manager runs of `update`, their dry-run lines and the
// collection of their output for --verbose. No display here: update.h puts
// these under the progress display.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"
#include "utils/project.h"
#include "utils/tool_commands.h"

namespace kx::update {

using project::ProjectType;

// The tools' captured output, kept for --verbose. Without verbose nothing is
// kept. Used by one thread.
class VerboseLog {
public:
    explicit VerboseLog(bool on) : on_(on) {}
    // Appends the command's standard output and standard error.
    void record(const proc::Output& output);
    // Writes what was kept: standard output's share to standard output,
    // standard error's to standard error, then flushes both. Write errors
    // are ignored (a closed pipe must not turn a finished update into a failure).
    void write_out() const;

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    bool on_;
    std::string out_;
    std::string err_;
};

// The lines --dry-run prints for updating everything: "uv lock --upgrade" and
// "uv sync --all-extras", "poetry update" or "cargo update", each with "\n".
std::string dry_run_all(ProjectType type);

// The lines --dry-run prints for the named packages: one
// "uv lock --upgrade-package \"NAME\"" per package then "uv sync --all-extras";
// "poetry update A B"; "cargo update -p A -p B". The names are as the tool
// takes them (Cargo's "name@version" included). Errors: a name refused as
// an option (tool_commands.h).
Result<std::string> dry_run_named(ProjectType type, const std::vector<std::string>& names);

// Updates everything: uv lock --upgrade then, only if that succeeded,
// uv sync --all-extras; poetry update; cargo update. Errors: "Failed to run
// {tool} {subcommand}" over the start error, "{tool} {subcommand} failed".
Status update_all_op(ProjectType type, tools::CommandRunner& runner, VerboseLog& log);

// Updates the named packages with one lock (then sync) for uv, one poetry
// update or one cargo update. Errors as update_all_op, and a name refused
// as an option (nothing runs then).
Status update_named_op(ProjectType type, const std::vector<std::string>& names, tools::CommandRunner& runner,
                       VerboseLog& log);

}  // namespace kx::update
