#pragma once

#include <optional>
#include <string>

#include "platform/error.h"

namespace kx::docker::build {

Status run(const std::optional<std::string>& dockerfile, const std::optional<std::string>& tag, bool no_cache, const std::optional<std::string>& context);

}  // namespace kx::docker::build
