// `kestrix update`: upgrades every dependency of the project in the current
// directory, or the packages chosen from fuzzy patterns, and reports each
// chosen package's version change.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "utils/packages.h"
#include "utils/project.h"

namespace kx::update {

// The command. Without `packages` everything is updated; otherwise every
// pattern is fuzzy-matched against the installed packages and one package
// (one pattern) or several (more patterns) are chosen: automatically with
// `auto_select`, by a picker when standard input is a terminal. `dry_run`
// prints the commands instead of running them (and, without a terminal,
// never asks). `verbose` writes the tools' own output once they are done,
// also after a failure. Errors: "No uv/poetry/cargo project found",
// "No packages matched", "No packages selected", the listing's and the
// selection's errors, and those of update_all / update_packages.
Status run(const std::vector<std::string>& packages, bool dry_run, bool auto_select, bool verbose);

// Updates everything, under a one-line display unless spinners are off.
// Errors: "Failed to run uv lock" / "uv lock failed", the same for uv sync,
// poetry update and cargo update.
Status update_all(project::ProjectType type, bool dry_run, bool verbose);

// Updates the chosen packages, each named to its tool by its target's spec
// (packages::targets). Unless spinners are off, their versions are read
// first and each gets a line, showing its plain name, that ends with its
// version change, or "Failed". Errors as update_all, and a name refused as
// an option, before anything runs.
Status update_packages(project::ProjectType type, const std::vector<packages::Target>& targets, bool dry_run,
                       bool verbose);

}  // namespace kx::update
