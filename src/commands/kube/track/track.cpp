#include "commands/kube/track/track.h"

namespace kx::kube::track {

Status run(const std::vector<std::string>& patterns, bool err_only, bool simple) {
    return fail("`kestrix kube track` is not available yet");
}

}  // namespace kx::kube::track
