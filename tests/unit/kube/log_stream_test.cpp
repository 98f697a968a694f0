/*
 * Pins the exact kubectl command lines, as display renders them, that are built for listing,
 * describing and following pods, including the optional request time-out, the 1000-line tail for
 * followed logs, and the -- that keeps pod names from being read as options.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/kube/track/kubectl.h"

namespace kx::kube::kubectl {
namespace {

TEST(KubectlCommands, AreTheClientLinesCallersRelyOn) {
    const std::string columns = "custom-columns=NAMESPACE:.metadata.namespace,NAME:.metadata.name";
    EXPECT_EQ(list_pods_with_timeout().display(),
              "kubectl get pods -A -o " + columns + " --no-headers --request-timeout=10s");
    EXPECT_EQ(list_pods().display(), "kubectl get pods -A -o " + columns + " --no-headers");
    EXPECT_EQ(describe_pod("prod", "api-1").display(), "kubectl describe pod --namespace=prod -- api-1");
    EXPECT_EQ(follow_logs("prod", "api-1").display(), "kubectl logs -f --tail=1000 --namespace=prod -- api-1");
    // Names from outside never become options.
    EXPECT_EQ(describe_pod("-x", "--all").display(), "kubectl describe pod --namespace=-x -- --all");
}

}  // namespace
}  // namespace kx::kube::kubectl
