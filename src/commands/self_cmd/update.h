#pragma once



#include "platform/error.h"

namespace kx::self_cmd::update {

Status run();

}  // namespace kx::self_cmd::update
