/*
 * Tests two filters that strip terminal control sequences from untrusted text: sanitize_line and
 * sanitize_colored. The table gives the expected output of both for each input. In these cases
 * sanitize_colored keeps SGR colour sequences, line feeds and tabs, while sanitize_line drops all
 * three. A second test checks that running either filter on its own output changes nothing.
 */
#include "term/sanitize.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::term {
namespace {

using namespace std::string_literals;

// One input with its expected result from each of the two filters.
struct Case {
    const char* name;
    std::string in;
    std::string line;     // sanitize_line
    std::string colored;  // sanitize_colored
};

// Each invalid byte or cut-off sequence becomes one U+FFFD (EF BF BD). C1 controls in two-byte
// form (C2 9B, C2 85) vanish, leaving only the bytes after them. A CSI broken by BEL loses both
// the sequence and the BEL, and "2mb" stays as text. An OSC with no terminator ends at the line
// feed, which only the coloured form keeps.
const Case CASES[] = {
    {"plain text and UTF-8 pass", "caf\xc3\xa9 \xe2\x9c\x93 ok", "caf\xc3\xa9 \xe2\x9c\x93 ok",
     "caf\xc3\xa9 \xe2\x9c\x93 ok"},
    {"colour kept only where asked", "\x1b[1;31mred\x1b[0m \x1b[38:2::1:2:3mx\x1b[m", "red x",
     "\x1b[1;31mred\x1b[0m \x1b[38:2::1:2:3mx\x1b[m"},
    {"line feeds and tabs", "a\tb\nc", "abc", "a\tb\nc"},
    {"cursor moves, clears and modes", "a\x1b[2J\x1b[H\x1b[?25l\x1b[?2004hb\x1b[5A", "ab", "ab"},
    {"private or odd SGR is not colour", "a\x1b[>4;2mb\x1b[1=2mc", "abc", "abc"},
    {"OSC title and clipboard, BEL or ST", "\x1b]0;owned\x07x\x1b]52;c;eA==\x1b\\y\x1b]8;;u\xc2\x9cz", "xyz",
     "xyz"},
    {"DCS, SOS, PM, APC", "\x1bPq#0\x1b\\a\x1bXs\x1b\\b\x1b^p\x07" "c\x1b_g\x1b\\d", "abcd", "abcd"},
    {"charset and two-byte sequences", "\x1b(Ba\x1b" "7b\x1b" "cc\x1bMd", "abcd", "abcd"},
    {"C0, DEL, CR and C1", "a\rb\x07\x7f\x01" "c\xc2\x9b" "1m\xc2\x85" "d", "abc1md", "abc1md"},
    {"invalid bytes cost one replacement each", "a\xff" "b\xc3(c\xe2\x82", "a\xef\xbf\xbd" "b\xef\xbf\xbd(c\xef\xbf\xbd",
     "a\xef\xbf\xbd" "b\xef\xbf\xbd(c\xef\xbf\xbd"},
    {"unended string stops at the line feed", "a\x1b]0;title\nb", "ab", "a\nb"},
    {"unended CSI and lone ESC", "a\x1b[12" "\x1b", "a", "a"},
    {"CSI broken by a control character", "a\x1b[1\x07" "2mb", "a2mb", "a2mb"},
    {"ESC before a control character", "a\x1b\nb", "ab", "a\nb"},
    {"NUL inside", "a\0b"s, "ab", "ab"},
};

// Both filters run on every input, so each row pins down two behaviours.
TEST(Sanitize, Table) {
    for (const Case& c : CASES) {
        EXPECT_EQ(sanitize_line(c.in), c.line) << c.name;
        EXPECT_EQ(sanitize_colored(c.in), c.colored) << c.name;
    }
}

// What comes out is stable: no second pass finds anything to remove, so no
// sequence can be assembled from the pieces left around a dropped one.
TEST(Sanitize, OutputIsAFixedPoint) {
    // Packs nested ESCs, half sequences, a stray C2 lead, a raw 9B byte, an FF and a trailing ESC
    // into one string.
    const std::string nasty = "\x1b\x1b[31m[2J\x1b]\x1b\\0;t\x07\x1b[\x1b[mm\xc2\x1b[0m\x9b\xff\x1b";
    for (const Case& c : CASES) {
        // The concatenation also checks that leftovers at the joins cannot form a new sequence.
        for (const std::string& in : {c.in, nasty, c.in + nasty + c.in}) {
            const std::string line = sanitize_line(in);
            const std::string colored = sanitize_colored(in);
            EXPECT_EQ(sanitize_line(line), line) << c.name;
            EXPECT_EQ(sanitize_colored(colored), colored) << c.name;
        }
    }
}

}  // namespace
}  // namespace kx::term
