/*
 * Tests the UTF-8 helpers. decode_utf8 reports status, code point and byte length for the first
 * character; append_utf8 encodes a code point; pop_code_point drops the last character; is_ascii
 * scans for any byte of 0x80 or above.
 */
#include "term/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::term {
namespace {

using Status = Utf8Char::Status;

// A bad lead, overlong form, surrogate or value past U+10FFFF counts as one invalid byte, so
// decoding resumes at the next byte. A sequence cut off by a non-continuation byte counts its good
// prefix, as with E2 82 before 'z', so the next character starts at 'z'. Truncated means the input
// ended mid-character, and bytes gives how much is there.
TEST(DecodeUtf8, TellsTheCodePointOrHowLongTheBrokenSequenceIs) {
    struct Case {
        std::string bytes;
        Status status;
        char32_t code_point;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"a", Status::Ok, U'a', 1},
        {"\xC3\xA9x", Status::Ok, 0xE9, 2},
        {"\xE2\x82\xAC", Status::Ok, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", Status::Ok, 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", Status::Ok, 0x10FFFF, 4},
        {"\x80", Status::Invalid, 0, 1},                  // a continuation byte alone
        {"\xC0\xAF", Status::Invalid, 0, 1},              // overlong lead
        {"\xE0\x80\x80", Status::Invalid, 0, 1},          // overlong
        {"\xED\xA0\x80", Status::Invalid, 0, 1},          // surrogate
        {"\xF4\x90\x80\x80", Status::Invalid, 0, 1},      // past U+10FFFF
        {"\xF5\x80\x80\x80", Status::Invalid, 0, 1},
        {"\xE2\x82z", Status::Invalid, 0, 2},             // cut short by another character
        {"\xF0\x9F\x98z", Status::Invalid, 0, 3},
        {"\xF0\x9F\x98", Status::Truncated, 0, 3},        // cut short by the end
        {"\xC3", Status::Truncated, 0, 1},
    };
    for (const auto& c : cases) {
        const Utf8Char got = decode_utf8(c.bytes);
        EXPECT_EQ(got.status, c.status) << testing::PrintToString(c.bytes);
        // The code point is only defined for Ok, so other statuses check just the status and
        // length.
        if (c.status == Status::Ok) {
            EXPECT_EQ(got.code_point, c.code_point) << testing::PrintToString(c.bytes);
        }
        EXPECT_EQ(got.bytes, c.length) << testing::PrintToString(c.bytes);
    }
}

// Output goes after a leading "<" to show that append_utf8 appends and, for values it cannot
// encode, adds nothing. 0x7FF is the largest two-byte value.
TEST(AppendUtf8, EncodesScalarValuesAndNothingElse) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'a', "a"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, ""},  // surrogates and values past U+10FFFF have no UTF-8 form
        {0xDFFF, ""},
        {0x110000, ""},
    };
    for (const auto& [cp, want] : cases) {
        std::string out = "<";
        append_utf8(out, cp);
        EXPECT_EQ(out, "<" + want) << std::hex << static_cast<unsigned>(cp);
    }
}

// An empty string stays empty. Trailing continuation bytes go together with the lead before them,
// so "a\x80\x80" becomes empty.
TEST(PopCodePoint, RemovesTheWholeLastCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"ab", "a"},
        {"a\xC3\xA9", "a"},
        {"x\xF0\x9F\x98\x80", "x"},
        {"a\x80\x80", ""},  // stray continuation bytes go with the byte before them
    };
    for (const auto& [text, want] : cases) {
        std::string s = text;
        pop_code_point(s);
        EXPECT_EQ(s, want) << testing::PrintToString(text);
    }
}

// A 17-byte string is two eight-byte words plus one tail byte. The \x80 at index 10 falls in the
// second word, and the \xFF at index 16 is the tail byte.
TEST(IsAscii, FindsANonAsciiByteAnywhere) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"seventeen bytes!!", true},
        {"\xC3\xA9", false},
        {"ten bytes!\x80 and more", false},  // inside the second eight-byte word
        {"seventeen bytes!\xFF", false},     // in the bytes after the last whole word
    };
    for (const auto& [bytes, ascii] : cases) EXPECT_EQ(is_ascii(bytes), ascii) << testing::PrintToString(bytes);
}

}  // namespace
}  // namespace kx::term
