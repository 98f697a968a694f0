// Unsigned 64-bit integers as typed on a command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kx::cli {

// Decimal digits with an optional leading '+', 0 to 18446744073709551615.
// Returns the number, or the reason it is refused, one of:
// "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type". Digits are read left to right,
// so the first fault met decides the reason.
std::variant<std::uint64_t, std::string> parse_u64(std::string_view text);

}  // namespace kx::cli
