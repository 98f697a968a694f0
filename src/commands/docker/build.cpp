#include "commands/docker/build.h"

namespace kx::docker::build {

Status run(const std::optional<std::string>& dockerfile, const std::optional<std::string>& tag, bool no_cache, const std::optional<std::string>& context) {
    return fail("`kestrix docker build` is not available yet");
}

}  // namespace kx::docker::build
