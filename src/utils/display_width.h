// Widths of terminal text in columns, skipping escape sequences, and cutting
// text to a number of columns. Each character counts as term::code_point_width
// says (the full-screen layer counts whole clusters instead). Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace kx::text_width {

// Columns the text takes on a terminal: wide characters and characters shown
// as emoji (followed by U+FE0F) count two, combining marks, control
// characters and escape sequences ("\x1b[…m" and other CSI sequences)
// nothing; a byte that is not valid UTF-8 counts one.
int display_width(std::string_view text);

// The longest start of `text` that fits in `max_cols` columns, escape
// sequences kept. When something was cut and the kept part holds an escape,
// a reset ("\x1b[0m") ends the result so no style leaks past it. A wide
// character that would straddle the limit is dropped whole.
std::string truncate_to_width(std::string_view text, int max_cols);

}  // namespace kx::text_width
