#include "commands/git/sync.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "commands/git/branch.h"
#include "commands/git/output.h"
#include "platform/process.h"
#include "utils/colors.h"
#include "utils/spinner.h"

namespace kx::git::sync {

namespace {

using colors::Colors;
using colors::SpinnerColor;

struct Step {
    proc::Command command;
    std::string message;     // shown while it runs, and in the failure line
    std::string completion;  // shown when it succeeded
    SpinnerColor color;
};

Step checkout_step(const std::string& branch) {
    return {proc::Command("git", {"checkout", branch}), fmt::format("Checking out [{}]", branch),
            fmt::format("Checked out [{}]", branch), SpinnerColor::Red};
}

Step pull_step(const std::string& branch) {
    return {proc::Command("git", {"pull", "origin", branch}), fmt::format("Pulling origin [{}]", branch),
            fmt::format("Pulled origin [{}]", branch), SpinnerColor::Green};
}

Step fetch_step() {
    return {proc::Command("git", {"fetch", "--all"}), "Fetching all", "Fetched all", SpinnerColor::Green};
}

// Runs one step, or with `dry_run` prints its command line. A step that
// fails never returns; only a write error of standard output comes back.
Status perform(Colors& out, const Step& step, bool dry_run) {
    const std::string text = step.command.display();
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

    Colors out;
    if (!current) {
        if (auto s = perform(out, checkout_step(*branch), dry_run); !s) return s;
    }
    if (auto s = write_separator(out); !s) return s;
    if (auto s = perform(out, pull_step(*branch), dry_run); !s) return s;
    if (auto s = write_separator(out); !s) return s;
    if (auto s = perform(out, fetch_step(), dry_run); !s) return s;
    colors::print_success_message("Done.");
    return {};
}

}  // namespace kx::git::sync
