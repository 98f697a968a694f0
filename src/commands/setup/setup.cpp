#include "commands/setup/setup.h"

namespace kx::setup {

Status run(bool frozen, bool rm, bool dry_run) {
    return fail("`kestrix setup` is not available yet");
}

}  // namespace kx::setup
