// Line and white-space helpers for reading the output of outside tools.
// All pure; views point into the caller's text. A byte that is not valid
// UTF-8 counts as one character that is not white space.
#pragma once

#include <string_view>
#include <vector>

namespace kx::lines {

// The lines of `text`: cut at every "\n", a "\r" just before it dropped.
// Text after the last "\n" is a line of its own; an empty one is not.
std::vector<std::string_view> split(std::string_view text);

// Unicode white space (tab, line feed, no-break space, ideographic space…).
bool is_space(char32_t c);

// `text` without leading, trailing, or both kinds of white space.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

// The first run of non-white-space characters, or an empty view when the
// line is all white space.
std::string_view first_word(std::string_view text);

// Every run of non-white-space characters, in order.
std::vector<std::string_view> split_words(std::string_view text);

}  // namespace kx::lines
