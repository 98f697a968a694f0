// `kestrix git sync`: check out the remote's default branch (or keep the
// current one), pull it from origin and fetch all remotes.
#pragma once

#include <string_view>

#include "platform/error.h"

namespace kx::git::sync {

// Finds the branch, then runs checkout (unless `current`), pull and fetch,
// each under a spinner, with git's captured output shown on standard output
// between separators. With `dry_run` the three command lines are printed
// instead of run. Returns the branch-detection error, or a write error of
// standard output. A step that cannot start or exits non-zero does not
// return: it reports and ends the process with status 1 (see fail_cmd).
Status run(bool current, bool dry_run);

// Writes "✗ Command: `<command>` failed." in red on standard error, flushes
// every stream and ends the process with status 1.
[[noreturn]] void fail_cmd(std::string_view command);

}  // namespace kx::git::sync
