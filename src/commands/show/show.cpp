#include "commands/show/show.h"

namespace kx::show {

Status run(const std::vector<std::string>& patterns) {
    return fail("`kestrix show` is not available yet");
}

}  // namespace kx::show
