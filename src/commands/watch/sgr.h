// The command's own colours inside a line. A select-graphic-rendition
// sequence (ESC [ digits, ';' or ':' … m) draws nothing, so the character
// comparison leaves it out and the screen writer puts it back: it is never
// split, never shown as changed text, and a character whose colour alone
// changed compares equal.
//
// Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx::watch {

// The length of the SGR sequence that starts at text[at], or 0 when none
// starts there.
std::size_t sgr_length(std::string_view text, std::size_t at);

// The line without its SGR sequences, into `out` (replaced).
void strip_sgr(std::string_view line, std::string& out);

// The colour in effect after `sgr` on top of `active` (itself a run of SGR
// sequences): a reset ("ESC[m", "ESC[0m") empties it, a sequence that starts
// with a reset ("ESC[0;31m") replaces it, any other is added. Kept to at
// most MAX_ACTIVE_SGR bytes by dropping the oldest sequences: setting them
// again after each highlighted run must not grow with the line.
void apply_sgr(std::string& active, std::string_view sgr);
inline constexpr std::size_t MAX_ACTIVE_SGR = 256;

}  // namespace kx::watch
