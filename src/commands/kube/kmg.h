#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace kx::kube::kmg {

Status run(const std::vector<std::string>& patterns);

}  // namespace kx::kube::kmg
