/*
 * Tests the line and word helpers on string views, where white space means Unicode white space
 * decoded from UTF-8 and a line break is a newline, optionally preceded by a carriage return.
 * Bytes that do not decode as UTF-8 are never treated as white space.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/lines.h"

namespace kx::lines {
namespace {

using Views = std::vector<std::string_view>;

TEST(Split, CutsAtNewlinesAndDropsTheCarriageReturnBeforeThem) {
    // A final newline ends the last line without adding an empty one, so "a\n" gives one line,
    // "\n" gives a single empty line and empty text gives no lines.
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
    // The no-break space ends the first word in the same way an ASCII space does.
    EXPECT_EQ(first_word("  requests\u00a02.31"), "requests");
    EXPECT_EQ(first_word(" \t "), "");
}

TEST(SplitWords, SplitsAtRunsOfUnicodeWhiteSpace) {
    struct Case {
        std::string line;
        std::vector<std::string_view> words;
    };
    const std::vector<Case> cases = {
        {"ns  pod\tx", {"ns", "pod", "x"}},
        {"  lead and trail  ", {"lead", "and", "trail"}},
        {"a\u00a0b\u3000c\u2003d", {"a", "b", "c", "d"}},
        {"na\u00efve caf\u00e9", {"na\u00efve", "caf\u00e9"}},
        {" \t ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_words(c.line), c.words) << c.line;
}

TEST(Trim, BytesThatAreNotUtf8AreNeverWhiteSpace) {
    // "\xE2\x80" is an incomplete three-byte sequence, so the space after it must still be
    // trimmed, and a lone continuation byte "\x80" stays while the whole no-break spaces on either
    // side are removed.
    const std::pair<std::string_view, std::string_view> trimmed[] = {
        {" \xFF ", "\xFF"},
        {"\xE2\x80 ", "\xE2\x80"},  // a broken sequence does not swallow the space after it
        {"x\xE2\x80", "x\xE2\x80"},
        {"\xC2\xA0\x80\xC2\xA0", "\x80"},
    };
    // PrintToString prints the bytes escaped, so a failure message stays readable.
    for (const auto& [text, want] : trimmed) EXPECT_EQ(trim(text), want) << testing::PrintToString(text);
    EXPECT_EQ(first_word("\t\xE2\x80 a"), "\xE2\x80");
    // A trailing lead byte "\xC3" with nothing after it stays inside its word, and the space that
    // follows still splits.
    EXPECT_EQ(split_words("\xE2\x80 \x80x\xC3 "), (std::vector<std::string_view>{"\xE2\x80", "\x80x\xC3"}));
}

}  // namespace
}  // namespace kx::lines
