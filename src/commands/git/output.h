// What `git sync` writes to standard output between its steps: separators
// and git's captured output with the lines worth a look highlighted.
#pragma once

#include <string_view>

#include "platform/error.h"
#include "utils/colors.h"

namespace kx::git {

// Whether a line of git's output is highlighted. Judged on the line without
// its surrounding white space: a change-summary row (" | ", a "+" or "-",
// and a digit), a totals row (starts with a digit, holds "files changed") or
// exactly "Fast-forward". A blank line never is.
bool is_highlighted(std::string_view line);

// Writes captured output line by line through term::sanitize_colored
// (invalid UTF-8 replaced; colours kept; carriage returns, other control
// characters and escape sequences dropped), each line ending "\n"; highlighted lines
// go in yellow and are followed by a reset. Returns the first write error.
Status write_pull_output(colors::ColorWriter& out, std::string_view bytes);

// A reset (when escapes are on), a blank-framed rule of 40 "─", a flush.
Status write_separator(colors::ColorWriter& out);

}  // namespace kx::git
