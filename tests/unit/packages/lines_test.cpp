#include <gtest/gtest.h>

#include "utils/lines.h"

namespace kx::lines {
namespace {

using Views = std::vector<std::string_view>;

TEST(Split, CutsAtNewlinesAndDropsTheCarriageReturnBeforeThem) {
    const std::pair<std::string_view, Views> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\r", {"a\rb\r"}},  // a lone carriage return stays
        {"\n", {""}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(split(text), expected) << text;
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    const std::tuple<std::string_view, std::string_view, std::string_view, std::string_view> cases[] = {
        // text, trim_start, trim_end, trim
        {"  a b \t", "a b \t", "  a b", "a b"},
        {"\u00a0\u3000x\u2003", "x\u2003", "\u00a0\u3000x", "x"},
        {"é ", "é ", "é", "é"},
        {"   ", "", "", ""},
    };
    for (const auto& [text, start, end, both] : cases) {
        EXPECT_EQ(trim_start(text), start) << text;
        EXPECT_EQ(trim_end(text), end) << text;
        EXPECT_EQ(trim(text), both) << text;
    }
    EXPECT_EQ(first_word("  requests\u00a02.31"), "requests");
    EXPECT_EQ(first_word(" \t "), "");
}

TEST(Utf8, FindsTheFirstInvalidByte) {
    const std::pair<std::string_view, std::optional<size_t>> cases[] = {
        {"plain ascii", std::nullopt},
        {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", std::nullopt},
        {"ab\xff", 2},
        {"a\xc3", 1},                 // cut short
        {"\xc0\xaf", 0},              // overlong
        {"x\xed\xa0\x80", 1},         // surrogate
        {"\xf4\x90\x80\x80", 0},      // past U+10FFFF
        {"\xe2\x9c\x93\x80", 3},      // stray continuation byte
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(invalid_utf8_at(text), expected);
}

}  // namespace
}  // namespace kx::lines
