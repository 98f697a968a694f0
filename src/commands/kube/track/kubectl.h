// The Kubernetes client command lines.
//
// No context, kubeconfig or credential option is ever added: the user's
// current client configuration decides the cluster.
#pragma once

#include <string>

#include "platform/process.h"

namespace kx::kube::kubectl {

// kubectl get pods -A -o custom-columns=… --no-headers --request-timeout=10s
proc::Command list_pods_with_timeout();
// The same listing without the server time-out.
proc::Command list_pods();
// A pod's name and namespace come from outside: the namespace is joined to
// its option and the name follows "--", so neither is ever read as an option.
// kubectl describe pod --namespace=NAMESPACE -- NAME
proc::Command describe_pod(const std::string& namespace_, const std::string& name);
// kubectl logs -f --tail=1000 --namespace=NAMESPACE -- NAME
proc::Command follow_logs(const std::string& namespace_, const std::string& name);

}  // namespace kx::kube::kubectl
