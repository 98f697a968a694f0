// Which branch `git sync` works on: the one checked out, or the default
// branch of the remote "origin".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/process.h"

namespace kx::git {

// Runs a command to completion with both outputs captured; the start error
// unchanged when it cannot be started. Tests answer in git's place.
using Capture = std::function<Result<proc::Output>(const proc::Command&)>;

// The real git, found through PATH, with the null device as input.
Capture system_capture();

// The checked-out branch from `git branch --show-current`. Every error is
// wrapped in "Could not determine current branch. Are you in a git
// repository?"; beneath it: "Failed to run git branch --show-current" over
// the start error, "Could not determine current branch" for a non-zero
// status, the UTF-8 decoder's message, or "Not on a branch (detached HEAD)".
Result<std::string> current_branch(const Capture& capture);

// The remote's default branch, tried in order: `git ls-remote --symref origin
// HEAD`, `git symbolic-ref refs/remotes/origin/HEAD`, `git remote show
// origin`. A try that cannot start is an error at once ("Failed to run git
// ls-remote" / "… git symbolic-ref" / "… git remote show" over the start
// error); one that exits non-zero or names no branch passes to the next; the
// last one failing gives "Could not determine default branch". Everything is
// wrapped in "Could not determine default branch. Are you in a git
// repository?".
Result<std::string> default_branch(const Capture& capture);

// The parsers of the three answers; nothing when the text names no branch.

// The first "ref: refs/heads/<branch>\tHEAD" line.
std::optional<std::string> branch_from_ls_remote(std::string_view text);
// "refs/remotes/origin/<branch>", white space around it ignored.
std::optional<std::string> branch_from_symbolic_ref(std::string_view text);
// The first "HEAD branch: <branch>" line, white space around both ignored;
// "(unknown)" (a remote that does not say) names no branch.
std::optional<std::string> branch_from_remote_show(std::string_view text);

// A branch name from git that starts with "-" would be read as an option by
// the git commands it is given to (`-f` a forced checkout, `--upload-pack=…`
// a command run by pull): it is refused with "Refusing the branch name
// '<name>' that git reported: …" (the name sanitised for the terminal).
Status check_branch_name(std::string_view branch);

}  // namespace kx::git
