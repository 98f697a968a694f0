// Text helpers for what the Kubernetes client prints. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx::kube::text {

// The words of a valid UTF-8 line, split at runs of Unicode white space;
// views point into `line`.
std::vector<std::string_view> split_words(std::string_view line);

// Upper case by the full Unicode mapping, so that one character may become
// several ("ß" -> "SS", "ﬁ" -> "FI"). Bytes that are not valid UTF-8 are kept.
std::string to_upper(std::string_view text);

}  // namespace kx::kube::text
