#pragma once



#include "platform/error.h"

namespace kx::setup {

Status run(bool frozen, bool rm, bool dry_run);

}  // namespace kx::setup
