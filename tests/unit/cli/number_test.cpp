/*
 * Checks parse_u64 through outcome, which turns a parsed value into its decimal text and an error
 * into its message, so each row compares a single string.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cli/number.h"

namespace kx::cli {
namespace {

std::string outcome(std::string_view text) {
    auto result = parse_u64(text);
    if (const auto* value = std::get_if<std::uint64_t>(&result)) return fmt::format("{}", *value);
    return std::get<std::string>(result);
}

TEST(ParseU64, DigitsWithOptionalPlus) {
    const std::string digit = "invalid digit found in string";
    const std::string large = "number too large to fit in target type";
    // 18446744073709551615 is the largest 64-bit unsigned value: one more, or a twenty-first
    // significant digit, overflows. Leading zeros and a single leading plus are accepted, while
    // any sign, space, separator or exponent counts as an invalid digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},
        {"+0", "0"},
        {"2", "2"},
        {"007", "7"},
        {"18446744073709551615", "18446744073709551615"},
        {"+18446744073709551615", "18446744073709551615"},
        {"00018446744073709551615", "18446744073709551615"},
        {"18446744073709551616", large},
        {"18446744073709551620", large},
        {"184467440737095516150", large},
        // Read left to right: the overflow comes before the bad digit.
        {"99999999999999999999x", large},
        {"x99999999999999999999", digit},
        {"", "cannot parse integer from empty string"},
        {"+", digit},
        {"++5", digit},
        {"-0", digit},
        {"-1", digit},
        {" 5", digit},
        {"5 ", digit},
        {"1_000", digit},
        {"1e3", digit},
        {"\xd9\xa1", digit},  // ARABIC-INDIC DIGIT ONE is not a decimal digit here
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(outcome(text), expected);
    }
}

}  // namespace
}  // namespace kx::cli
