/*
 * Tests terminal drawing. display_width counts columns per grapheme cluster, and a Buffer is a
 * grid of cells covering a Rect. The grid is written with set_string, set_line and set_style and
 * read back with lines, cells and at. The cases check clipping to the area and to a maximum width,
 * two-column clusters, tab stops, and that control bytes never reach a cell.
 */
#include "term/buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "term/width.h"

namespace kx::term {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

TEST(DisplayWidth, CountsColumnsPerCluster) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"abc", 3},
        {"字符", 4},
        {"e\u0301", 1},            // combining acute accent
        {"🙂x", 3},                // emoji are wide
        {"👍🏽", 2},                // with a skin-tone modifier: one cluster
        {"a\x1b[31m", 5},          // the ESC itself counts nothing
        {"\xff", 1},               // shown as U+FFFD
    };
    for (const auto& [text, width] : cases) EXPECT_EQ(display_width(text), width) << text;
}

// x is the start column, max_width caps the columns drawn, row is the whole resulting row, and end
// is the column that set_string returns.
struct DrawCase {
    const char* what;
    std::uint16_t width;
    std::uint16_t x;
    std::string text;
    std::size_t max_width;
    std::string row;
    std::uint16_t end;
};

TEST(Buffer, SetStringClipsAndKeepsControlsOut) {
    const std::vector<DrawCase> cases = {
        {"cut at the right edge", 5, 1, "abcdef", SIZE_MAX, " abcd", 5},
        {"cut at max_width", 6, 0, "abcdef", 3, "abc   ", 3},
        {"wide clusters take two cells", 6, 0, "字a符", SIZE_MAX, "字a符 ", 5},
        {"a wide cluster that does not fit is left out", 3, 0, "a字字", SIZE_MAX, "a字", 3},
        {"and leaves its cell blank at the edge", 4, 0, "ab字", 3, "ab  ", 2},
        {"combining marks stay with their base", 4, 0, "e\u0301x", SIZE_MAX, "e\u0301x  ", 2},
        {"tab stops every 8 columns from the start", 12, 2, "ab\tc", SIZE_MAX, "  ab      c ", 11},
        {"escape sequences cannot reach the terminal", 10, 0, "a\x1b[2Jb\x07\r\n", SIZE_MAX, "a[2Jb     ", 5},
        {"C1 controls are dropped too", 4, 0, "a\xc2\x9b" "b", SIZE_MAX, "ab  ", 2},
        {"invalid UTF-8 shows as U+FFFD", 3, 0, "\xff" "a", SIZE_MAX, "\xef\xbf\xbd" "a ", 2},
        {"zero-width characters take no cell", 3, 0, "a\u200bb", SIZE_MAX, "ab ", 2},
    };
    for (const DrawCase& c : cases) {
        Buffer buf(Rect{0, 0, c.width, 1});
        // The return value is the column after the last drawn cell. Drawing from 1 in a width of 5
        // fills columns 1 to 4 with a to d and returns 5.
        EXPECT_EQ(buf.set_string(c.x, 0, c.text, {}, c.max_width), c.end) << c.what;
        EXPECT_EQ(buf.lines(), Lines{c.row}) << c.what;
        for (const Cell& cell : buf.cells())
            for (char ch : cell.symbol) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << c.what;
    }
}

TEST(Buffer, OverwritingHalfAWideClusterBlanksTheOtherHalf) {
    struct Step {
        std::uint16_t x;
        std::string text;
        std::string row;
    };
    // The steps share one buffer, so each expected row follows from the one before.
    const std::vector<Step> steps = {
        {0, "字字", "字字"},
        {1, "x", " x字"},      // cuts the first one's second half
        {2, "y", " xy "},      // cuts the second one's first half
        {1, "符", " 符 "},     // a wide one over two narrow ones
        {0, "ab", "ab  "},     // its first half overwritten: the second goes blank
    };
    Buffer buf(Rect{0, 0, 4, 1});
    for (const Step& s : steps) {
        buf.set_string(s.x, 0, s.text, {});
        EXPECT_EQ(buf.lines(), Lines{s.row}) << "after writing " << s.text << " at " << s.x;
    }
}

TEST(Buffer, DrawsOnlyInsideItsAreaAndPatchesStyles) {
    // The area starts at column 2, row 1 and is 4 wide and 2 tall. Coordinates given to set_string
    // and at are absolute, and writes outside the area are clipped, so "abcdefgh" drawn from 0
    // shows cdef.
    Buffer buf(Rect{2, 1, 4, 2});
    buf.set_string(0, 1, "abcdefgh", Style{}.with_fg(color::RED));  // starts left of the area
    buf.set_string(3, 0, "zz", {});                                  // above it
    buf.set_string(4, 2, "xyz", Style{}.bold());
    // set_style changes only the attributes it names over the overlap of the given rect with the
    // area, columns 2 to 4 here. It adds a blue background and removes bold but keeps the red
    // foreground, and column 5 keeps its bold.
    buf.set_style(Rect{0, 0, 5, 3}, Style{}.with_bg(color::BLUE).without(modifier::BOLD));
    EXPECT_EQ(buf.lines(), (Lines{"cdef", "  xy"}));
    const Cell& c = buf.at(2, 1);
    EXPECT_EQ(c.symbol, "c");
    EXPECT_EQ(c.fg, color::RED);
    EXPECT_EQ(c.bg, color::BLUE);
    EXPECT_EQ(buf.at(4, 2).modifiers, modifier::NONE);
    EXPECT_EQ(buf.at(5, 2).bg, color::RESET);  // outside the styled rectangle
    EXPECT_EQ(buf.at(5, 2).modifiers, modifier::BOLD);
    // Reading a cell outside the area throws instead of returning a cell.
    EXPECT_THROW((void)buf.at(6, 1), kx::InternalError);
}

TEST(Buffer, SetLineDrawsSpansInTheirStylesWithSharedTabStops) {
    Buffer buf(Rect{0, 0, 12, 1});
    const Line line({{"ab", Style{}.with_fg(color::GREEN)}, {"\tc", Style{}.bold()}, {"字", {}}});
    // Tab stops run across spans from the start column 1: ab fills 1 and 2, the tab pads to 9, c
    // lands at 9 and the wide cluster takes 10 and 11, so the call returns 12.
    EXPECT_EQ(buf.set_line(1, 0, line), 12);
    EXPECT_EQ(buf.lines(), Lines{" ab      c字"});
    EXPECT_EQ(buf.at(2, 0).fg, color::GREEN);
    EXPECT_EQ(buf.at(5, 0).modifiers, modifier::BOLD);  // tab fill takes its span's style
    EXPECT_EQ(buf.at(9, 0).modifiers, modifier::BOLD);
    EXPECT_EQ(buf.at(10, 0).modifiers, modifier::NONE);
}

TEST(Rect, InnerAndIntersection) {
    // inner(n) moves each side in by n. A size that would go below 0 becomes 0, as with the rect
    // that is 2 wide and 1 tall.
    EXPECT_EQ((Rect{1, 2, 10, 5}.inner(1)), (Rect{2, 3, 8, 3}));
    EXPECT_EQ((Rect{1, 2, 2, 1}.inner(1)), (Rect{2, 3, 0, 0}));
    EXPECT_EQ((Rect{0, 0, 10, 10}.intersection(Rect{5, 8, 10, 10})), (Rect{5, 8, 5, 2}));
    EXPECT_TRUE((Rect{0, 0, 3, 3}.intersection(Rect{4, 4, 2, 2})).empty());
}

}  // namespace
}  // namespace kx::term
