// The cluster implementations of the tracker's three services, all through
// the `kubectl` found on PATH.
#pragma once

#include "commands/kube/track/tui/log_stream.h"
#include "commands/kube/track/tui/traits.h"
#include "platform/process.h"

namespace kx::kube::track::tui {

// Lists the cluster's pods (`kubectl get pods -A …`, 15 s time-out).
class KubePodDiscovery final : public PodDiscovery {
public:
    Result<std::vector<PodInfo>> find_matching_pods(const PodPatterns& patterns) const override;
};

// The pattern rule of `kube track`: an expression, or failing that a
// case-insensitive literal.
class KubePatternToRegex final : public PatternToRegex {
public:
    PodPattern build(std::string_view pattern) const override;
};

// Runs of `command` as a log client (LogStream): what the cluster's log
// streams run, with `kubectl logs` as the command.
StartLogRun start_client_run(proc::Command command);

// Follows a pod with `kubectl logs -f --tail=1000` on a detached thread,
// restarting the command 3 s after it ends.
class KubectlLogSpawner final : public LogStreamSpawner {
public:
    void spawn(const PodInfo& pod, LogStreamOptions options) const override;
};

}  // namespace kx::kube::track::tui
