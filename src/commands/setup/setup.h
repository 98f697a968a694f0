// `kestrix setup`: installs the project's dependencies with its package
// manager, optionally from the lock file only and after throwing the local
// environment away.
#pragma once

#include "platform/error.h"

namespace kx::setup {

// With `rm`, ".venv" (and "target" for a Cargo project) is removed first;
// a symbolic link there is removed as a link, never what it points to.
// With `dry_run` the command lines are printed on standard output instead
// and nothing is changed. Errors: "Failed to remove .venv: {cause}" /
// "Failed to remove target: {cause}", "No uv/poetry/cargo project found",
// "{tool} not found on PATH", "poetry.lock not found: …" (`frozen` in a
// Poetry project without its lock; nothing runs), "Failed to run uv sync" /
// "Failed to run poetry install" / "Failed to run cargo build" over the
// start error, "uv sync failed" / "poetry install failed" / "cargo build
// failed". A closed standard output ends the dry run quietly with success.
Status run(bool frozen, bool rm, bool dry_run);

}  // namespace kx::setup
