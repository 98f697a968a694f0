// `kestrix setup`: installs the project's dependencies with its package
// manager, optionally from the lock file only and after throwing the local
// environment away.
#pragma once

#include "platform/error.h"

namespace kx::setup {

// With `rm`, ".venv" (and "target" for a Cargo project) is removed first;
// a symbolic link there is removed as a link, never what it points to.
// With `dry_run` the command lines are printed on standard output instead
// and nothing is changed. Errors: "Failed to remove .venv" / "Failed to
// remove target", "No uv/poetry/cargo project found", "{tool} not found on
// PATH", "Failed to run command", "uv sync failed" / "poetry install
// failed" / "cargo build failed". A closed standard output ends the dry run
// quietly with success.
Status run(bool frozen, bool rm, bool dry_run);

}  // namespace kx::setup
