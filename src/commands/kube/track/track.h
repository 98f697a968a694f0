#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace kx::kube::track {

Status run(const std::vector<std::string>& patterns, bool err_only, bool simple);

}  // namespace kx::kube::track
