#include "commands/git/sync.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "commands/git/branch.h"
#include "commands/git/output.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "term/sanitize.h"
#include "utils/colors.h"
#include "utils/spinner.h"

namespace kx::git::sync {

namespace {

using colors::Colors;
using colors::SpinnerColor;

struct Step {
    proc::Command command;
    std::string text;        // the command as the user would type it: dry runs, failures
    std::string message;     // shown while it runs, and in the failure line
    std::string completion;  // shown when it succeeded
    SpinnerColor color;
};

// The branch name comes from git and is already known not to start with
// "-" (check_branch_name). The command lines still keep it from being read
// as anything but a branch: checkout gets it before "--", so it is never a
// path (git 2.39's checkout takes what follows --end-of-options for paths),
// and pull gets the full ref name, which fetch cannot take for an option.
// In a fork, origin's branch is the one checked out.
Step checkout_step(const std::string& branch) {
    const std::string shown = term::sanitize_line(branch);
    return {proc::Command("git", {"-c", "checkout.defaultRemote=origin", "checkout", branch, "--"}),
            fmt::format("git checkout {}", shown), fmt::format("Checking out [{}]", shown),
            fmt::format("Checked out [{}]", shown), SpinnerColor::Red};
}

Step pull_step(const std::string& branch) {
    const std::string shown = term::sanitize_line(branch);
    return {proc::Command("git", {"pull", "--end-of-options", "origin", "refs/heads/" + branch}),
            fmt::format("git pull origin {}", shown), fmt::format("Pulling origin [{}]", shown),
            fmt::format("Pulled origin [{}]", shown), SpinnerColor::Green};
}

Step fetch_step() {
    return {proc::Command("git", {"fetch", "--all"}), "git fetch --all", "Fetching all", "Fetched all",
            SpinnerColor::Green};
}

// Runs one step, or with `dry_run` prints its command line. A step that
// fails never returns; only a write error of standard output comes back.
Status perform(Colors& out, const Step& step, bool dry_run) {
    const std::string& text = step.text;
    if (dry_run) {
        if (auto s = out.print("{}\n", text); !s) return s;
        return out.flush();
    }
    auto result = spinner::run_with_completion(step.message, step.completion, step.color, step.command);
    if (!result) fail_cmd(text);
    const bool ok = result->status.success();
    if (!ok) colors::print_failure_message(step.message);
    if (!result->out.empty() || !result->err.empty()) {
        if (auto s = out.write("\n"); !s) return s;
        if (auto s = write_pull_output(out, result->out); !s) return s;
        if (auto s = write_pull_output(out, result->err); !s) return s;
        if (auto s = out.flush(); !s) return s;
    }
    if (!ok) fail_cmd(text);
    return {};
}

Status sync_branch(Colors& out, const std::string& branch, bool current, bool dry_run) {
    if (!current) {
        if (auto s = perform(out, checkout_step(branch), dry_run); !s) return s;
    }
    if (auto s = write_separator(out); !s) return s;
    if (auto s = perform(out, pull_step(branch), dry_run); !s) return s;
    if (auto s = write_separator(out); !s) return s;
    return perform(out, fetch_step(), dry_run);
}

}  // namespace

void fail_cmd(std::string_view command) {
    auto& err = console::standard_error();
    colors::ColorWriter writer(err, err.is_terminal() ? colors::ColorChoice::Auto : colors::ColorChoice::Never,
                               console::Console::process().env);
    // The process ends right after: a failed write has nowhere to be reported.
    (void)writer.set_style({.reset = true, .fg = colors::Color::Red});
    (void)writer.print("✗ Command: `{}` failed.\n", command);
    (void)writer.reset();
    (void)writer.flush();
    std::fflush(nullptr);
    std::exit(1);
}

Status run(bool current, bool dry_run) {
    const auto capture = system_capture();
    auto branch = current ? current_branch(capture) : default_branch(capture);
    if (!branch) return fail(std::move(branch.error()));
    if (auto checked = check_branch_name(*branch); !checked) return checked;

    Colors out;
    Status synced = sync_branch(out, *branch, current, dry_run);
    // Nobody reads any more (`kestrix git sync --dry-run | true`): end
    // quietly, as the other commands do.
    if (!synced && term_query::reader_gone(1)) return {};
    if (!synced) return synced;
    colors::print_success_message("Done.");
    return {};
}

}  // namespace kx::git::sync
