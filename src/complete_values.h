// The values shell completion takes from the world: pod names from the
// cluster and the current project's package names.
#pragma once

#include <vector>

#include "cli/complete.h"

namespace kx {

// Pod names (help: the namespace), first occurrence of each name in listing
// order, from a pod listing that is cut off after 2 s; or the package names
// the current project's tool lists. Any failure (no cluster, no project, a
// tool missing or failing) gives an empty list and prints nothing: a
// completion never writes into the command line being edited.
std::vector<cli::Candidate> completion_values(cli::ValueSource source);

}  // namespace kx
