// `kube track`: the first discovery, the warnings about patterns that matched
// nothing, and the hand-over to simple follow mode or the full-screen tracker.
#pragma once

#include <string>
#include <vector>

#include "commands/kube/track/discovery.h"
#include "platform/error.h"

namespace kx::kube::track {

// The warnings for the patterns (by position) that no pod matched, in
// pattern order; empty when every pattern matched. `terminal`: standard
// output is a terminal, so the warning is drawn bold and bright yellow.
std::string unmatched_warnings(const std::vector<std::string>& patterns, const std::vector<PodInfo>& pods,
                               bool terminal);

// Finds the pods (under a "Finding pods..." spinner when spinners are on),
// warns about patterns that matched nothing on standard error, and follows
// the pods: in simple mode with `simple`, else in the full-screen tracker
// (after a 2 s pause when there were warnings, so they can be read). Returns
// success at once when nothing matched; otherwise the error of discovery or
// of the chosen mode.
Status run(const std::vector<std::string>& patterns, bool err_only, bool simple);

}  // namespace kx::kube::track
