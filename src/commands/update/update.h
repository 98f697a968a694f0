#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace kx::update {

Status run(const std::vector<std::string>& packages, bool dry_run, bool auto_select, bool verbose);

}  // namespace kx::update
