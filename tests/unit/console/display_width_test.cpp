/*
 * Checks that display_width counts terminal columns rather than bytes: escape sequences count
 * zero, wide characters and emoji two, combining marks zero and stray bytes one. It also checks
 * that truncate_to_width cuts text at a column limit without splitting a character or an escape,
 * and appends a reset when it cuts text that holds escapes.
 */
#include "utils/display_width.h"

#include <gtest/gtest.h>

namespace {

using kx::text_width::display_width;
using kx::text_width::truncate_to_width;

TEST(DisplayWidth, ColumnsOnATerminal) {
    struct Case {
        std::string text;
        int width;
    };
    // Two rows worked out: the spinner row is 1 column for ⠋, 1 for the space and 8 for
    // "Updating", so 10. "⬆️ x" is 2 for the emoji-presented arrow plus space and x, so 4.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\x1b[2m⠋\x1b[0m Updating", 10},
        {"\x1b[38;2;1;2;3mx", 1},
        {"日本", 4},
        {"e\xcc\x81", 1},   // e + combining acute
        {"⬆️ x", 4},        // arrow shown as emoji
        {"✓ done", 6},
        {"a\xff" "b", 3},  // a stray byte counts one
        {"\x1b[", 0},      // an escape cut off at the end
    };
    for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(TruncateToWidth, CutsByColumnsKeepsEscapesAndResets) {
    struct Case {
        std::string text;
        int cols;
        std::string out;
    };
    // In the last row, 8 columns cover "[1/2] " (6), ⠙ (1) and the space (1). The escapes inside
    // the cut are kept and a \x1b[0m is added after them. Plain text cut short, as in "hel", gets
    // no reset.
    const Case cases[] = {
        {"hello", 10, "hello"},
        {"hello", 5, "hello"},
        {"hello", 3, "hel"},
        {"hello", 0, ""},
        {"\x1b[32mgreen\x1b[0m", 5, "\x1b[32mgreen\x1b[0m"},
        {"\x1b[32mgreen\x1b[0m", 3, "\x1b[32mgre\x1b[0m"},
        {"日本語", 5, "日本"},  // the third would straddle the edge
        {"ab日", 3, "ab"},
        {"[1/2] \x1b[2m⠙\x1b[0m Updating...", 8, "[1/2] \x1b[2m⠙\x1b[0m \x1b[0m"},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_to_width(c.text, c.cols), c.out) << c.text << " / " << c.cols;
}

}  // namespace
