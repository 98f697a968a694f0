#pragma once



#include "platform/error.h"

namespace kx::git::sync {

Status run(bool current, bool dry_run);

}  // namespace kx::git::sync
