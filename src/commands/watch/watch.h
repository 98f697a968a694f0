#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kx::watch {

Status run(const std::vector<std::string>& command, std::uint64_t interval, bool no_diff);

}  // namespace kx::watch
