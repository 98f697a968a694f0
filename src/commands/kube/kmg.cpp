#include "commands/kube/kmg.h"

namespace kx::kube::kmg {

Status run(const std::vector<std::string>& patterns) {
    return fail("`kestrix kube kmg` is not available yet");
}

}  // namespace kx::kube::kmg
