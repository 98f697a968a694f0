#include "commands/git/sync.h"

namespace kx::git::sync {

Status run(bool current, bool dry_run) {
    return fail("`kestrix git sync` is not available yet");
}

}  // namespace kx::git::sync
