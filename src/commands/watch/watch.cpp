#include "commands/watch/watch.h"

namespace kx::watch {

Status run(const std::vector<std::string>& command, std::uint64_t interval, bool no_diff) {
    return fail("`kestrix watch` is not available yet");
}

}  // namespace kx::watch
