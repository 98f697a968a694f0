#include "commands/update/update.h"

namespace kx::update {

Status run(const std::vector<std::string>& packages, bool dry_run, bool auto_select, bool verbose) {
    return fail("`kestrix update` is not available yet");
}

}  // namespace kx::update
