#include "cli/number.h"

#include <limits>

namespace kx::cli {

std::variant<std::uint64_t, std::string> parse_u64(std::string_view text) {
    if (text.empty()) return std::string("cannot parse integer from empty string");
    if (text.front() == '+') text.remove_prefix(1);
    // A lone sign has no digits at all, which reads as a bad digit.
    if (text.empty()) return std::string("invalid digit found in string");

    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::string("invalid digit found in string");
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (MAX - digit) / 10) return std::string("number too large to fit in target type");
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace kx::cli
