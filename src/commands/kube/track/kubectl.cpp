/*
 * Builds the client's command lines: two pod listings with the same namespace-and-name columns,
 * one of them with a 10-second request time-out, and the describe and log-follow commands for one
 * pod.
 */
#include "commands/kube/track/kubectl.h"

namespace kx::kube::kubectl {

namespace {

// Namespace first, then name. With --no-headers, match_pod_listing reads these as the first two
// words of each line.
constexpr const char* COLUMNS = "custom-columns=NAMESPACE:.metadata.namespace,NAME:.metadata.name";

}  // namespace

proc::Command list_pods_with_timeout() {
    return proc::Command("kubectl", {"get", "pods", "-A", "-o", COLUMNS, "--no-headers", "--request-timeout=10s"});
}

proc::Command list_pods() { return proc::Command("kubectl", {"get", "pods", "-A", "-o", COLUMNS, "--no-headers"}); }

proc::Command describe_pod(const std::string& namespace_, const std::string& name) {
    return proc::Command("kubectl", {"describe", "pod", "--namespace=" + namespace_, "--", name});
}

proc::Command follow_logs(const std::string& namespace_, const std::string& name) {
    return proc::Command("kubectl", {"logs", "-f", "--tail=1000", "--namespace=" + namespace_, "--", name});
}

}  // namespace kx::kube::kubectl
