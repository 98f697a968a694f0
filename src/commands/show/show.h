// `kestrix show`: the project's installed packages as its package manager
// lists them, optionally only the lines that mention given patterns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kx::show {

// Without patterns the listing command gets the terminal, and the process
// ends with its exit code (1 when a signal ended it): this does not return
// unless the command cannot be started ("Failed to run uv pip list" …).
// With patterns the listing is captured and every line that contains one of
// them, ignoring case, is printed on standard output in listing order.
// Errors then: "No uv/poetry/cargo project found", "{tool} not found on
// PATH", "Failed to run …", "uv pip list failed" / "poetry show failed" /
// "cargo tree failed", and invalid UTF-8 in the listing. A closed standard
// output ends the command quietly with success.
Status run(const std::vector<std::string>& patterns);

// Pure: the lines of `listing` that contain one of the patterns, each
// followed by "\n", in listing order, with their colours but without any
// other escape sequence or control character.
std::string filter_listing(std::string_view listing, const std::vector<std::string>& patterns);

}  // namespace kx::show
