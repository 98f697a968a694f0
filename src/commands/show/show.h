#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace kx::show {

Status run(const std::vector<std::string>& patterns);

}  // namespace kx::show
