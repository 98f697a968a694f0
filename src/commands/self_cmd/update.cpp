#include "commands/self_cmd/update.h"

namespace kx::self_cmd::update {

Status run() {
    return fail("`kestrix self update` is not available yet");
}

}  // namespace kx::self_cmd::update
