// Text helpers for what the Kubernetes client prints. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace kx::kube::text {

// Upper case by the full Unicode mapping, so that one character may become
// several ("ß" -> "SS", "ﬁ" -> "FI"). Bytes that are not valid UTF-8 are kept.
std::string to_upper(std::string_view text);

}  // namespace kx::kube::text
