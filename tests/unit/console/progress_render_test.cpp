/*
 * Tests render_block, which turns a list of lines, each running or finished, the terminal size and
 * a DrawnBlock record of the last draw into the bytes of one redraw. Each call updates the record
 * it is given, so successive draws must share one record in order: what it holds decides how many
 * rows the next draw moves up. Running lines are cut one column short of the width, while finished
 * lines are kept whole for the terminal to wrap. Screen replays the bytes to check what remains
 * visible after resizes on terminals that re-wrap or cut.
 */
#include "utils/progress_render.h"

#include <gtest/gtest.h>

#include "screen.h"

using kx::console::TermSize;
using kx::multi_progress::BlockLine;
using kx::multi_progress::DrawnBlock;
using kx::multi_progress::render_block;
using kx::testing::Screen;

namespace {

using Lines = std::vector<std::string>;

// Lines still running: cut to the width.
std::vector<BlockLine> running(const Lines& texts) {
    std::vector<BlockLine> out;
    for (const auto& t : texts) out.push_back({t, false});
    return out;
}

TEST(RenderBlock, DrawsThenRedrawsInPlaceThenShowsTheCursor) {
    struct Step {
        Lines lines;
        TermSize size;
        bool final;
        std::string bytes;
    };
    const Step steps[] = {
        {{"a", "bb"}, {20, 10}, false, "\x1b[?25la\x1b[K\nbb\x1b[K\n\x1b[J"},
        {{"a1", "bb", "c"}, {20, 10}, false, "\r\x1b[2Aa1\x1b[K\nbb\x1b[K\nc\x1b[K\n\x1b[J"},
        {{"a1", "bb", "c"}, {20, 10}, true, "\r\x1b[3Aa1\x1b[K\nbb\x1b[K\nc\x1b[K\n\x1b[J\x1b[?25h"},
    };
    // One record is shared by the steps. The first step finds it empty and hides the cursor. The
    // second moves up 2 rows for the two lines drawn before. The last moves up 3 and shows the
    // cursor.
    DrawnBlock drawn;
    for (const auto& s : steps) EXPECT_EQ(render_block(running(s.lines), s.size, drawn, s.final), s.bytes);
}

TEST(RenderBlock, EdgeCases) {
    struct Case {
        const char* name;
        // The record of the previous draw. An empty one means nothing was drawn, so no cursor move
        // is written.
        DrawnBlock drawn;
        std::vector<BlockLine> lines;
        // nullopt for an unknown size, which turns cutting off.
        std::optional<TermSize> size;
        // Marks the last draw, which shows the cursor and draws a block taller than the terminal
        // in full.
        bool final;
        std::string bytes;
    };
    // Worked traces: 13 characters at width 10 keep 9. With width 6, the 1-column frame plus two
    // 2-column characters fill the 5 usable columns, and a reset follows the cut. A record of 25
    // and 3 columns drawn, now at width 10, re-wraps to 3 + 1 rows, so the redraw moves up 4. A
    // live block taller than 4 rows keeps whole lines from the bottom within 3 rows, so the 3-row
    // finished line is dropped.
    const Case cases[] = {
        {"nothing to draw", {}, {}, TermSize{20, 10}, false, ""},
        {"nothing ever drawn at the end", {}, {}, TermSize{20, 10}, true, ""},
        {"first draw is the last", {}, running({"done"}), TermSize{20, 10}, true, "done\x1b[K\n\x1b[J"},
        {"cut one column short of the edge", {}, running({"0123456789abc"}), TermSize{10, 5}, false,
         "\x1b[?25l012345678\x1b[K\n\x1b[J"},
        {"cut by display width, escapes kept", {}, running({"\x1b[2m⠋\x1b[0m日本語"}), TermSize{6, 5}, false,
         "\x1b[?25l\x1b[2m⠋\x1b[0m日本\x1b[0m\x1b[K\n\x1b[J"},
        {"unknown size: no cut", {}, running({"0123456789abc"}), std::nullopt, false,
         "\x1b[?25l0123456789abc\x1b[K\n\x1b[J"},
        {"line feeds and tabs become spaces, other controls go", {}, {{"a\nb\tc\rd\x07" "e\x7f", false}}, TermSize{20, 5},
         false, "\x1b[?25la b cde\x1b[K\n\x1b[J"},
        {"only text and colours of a message reach the terminal", {},
         {{"\x1b]0;title\x1b\\img \x1b[31mred\x1b[0m\x1b[?25h\x1b[2J\x1bP1$r\x1b\\ \xff", true}}, TermSize{20, 5},
         false, "\x1b[?25limg \x1b[31mred\x1b[0m \xef\xbf\xbd\x1b[K\n\x1b[J"},
        {"a finished line keeps its whole text", {}, {{"0123456789abc", true}, {"0123456789abc", false}},
         TermSize{10, 5}, false, "\x1b[?25l0123456789abc\x1b[K\n012345678\x1b[K\n\x1b[J"},
        {"a line that ends at the edge is not erased there", {}, {{"0123456789", true}}, TermSize{10, 5}, false,
         "\x1b[?25l0123456789\n\x1b[J"},
        {"a redraw counts the rows a wrapped line took", {{25, 3}, 10, true}, {{"x", false}}, TermSize{10, 24}, false,
         "\r\x1b[4Ax\x1b[K\n\x1b[J"},
        {"taller than the terminal: wrapped rows count too", {},
         {{std::string(25, 'w'), true}, {"2", false}, {"3", false}}, TermSize{10, 4}, false,
         "\x1b[?25l2\x1b[K\n3\x1b[K\n\x1b[J"},
        {"narrower terminal counts re-wrapped rows", {{30, 5, 0}, 40, true}, running({"x", "y", "z"}), TermSize{10, 24}, false,
         "\r\x1b[5Ax\x1b[K\ny\x1b[K\nz\x1b[K\n\x1b[J"},  // 30 columns re-wrap to 3 rows, 5 and 0 take one each
        {"wider terminal re-wraps too", {{30, 5}, 40, true}, running({"x", "y"}), TermSize{100, 24}, false,
         "\r\x1b[2Ax\x1b[K\ny\x1b[K\n\x1b[J"},
        {"taller than the terminal: live shows the last rows", {}, running({"1", "2", "3", "4", "5"}), TermSize{20, 4},
         false, "\x1b[?25l3\x1b[K\n4\x1b[K\n5\x1b[K\n\x1b[J"},
        {"taller than the terminal: the end shows them all", {{1, 1, 1}, 20, true}, running({"1", "2", "3", "4", "5"}),
         TermSize{20, 4}, true, "\r\x1b[3A1\x1b[K\n2\x1b[K\n3\x1b[K\n4\x1b[K\n5\x1b[K\n\x1b[J\x1b[?25h"},
    };
    // Each case is copied, so render_block can update that case's own DrawnBlock.
    for (auto c : cases) EXPECT_EQ(render_block(c.lines, c.size, c.drawn, c.final), c.bytes) << c.name;
}

// What a person sees after the block is redrawn over a resize, on a terminal
// that re-wraps lines and on one that cuts them.
TEST(RenderBlock, ResizeLeavesNoSmearOrDuplicate) {
    for (bool reflow : {true, false}) {
        Screen screen(60, 12);
        screen.feed("$ kestrix update\n");
        DrawnBlock drawn;
        // Running lines of 50 and 45 columns fit at 60 columns, and are cut to 19 once the width
        // is 20.
        const auto wide = running({std::string(50, 'a'), std::string(45, 'b'), "short"});
        screen.feed(render_block(wide, TermSize{60, 12}, drawn, false));
        screen.resize(20, reflow);
        // This redraw moves up by the rows the old lines take at the new width: 50 and 45 columns
        // at 20 wrap to 3 rows each, plus 1, which makes 7.
        screen.feed(render_block(wide, TermSize{20, 12}, drawn, false));
        screen.feed(render_block(wide, TermSize{20, 12}, drawn, true));
        auto rows = screen.all_lines();
        Lines expected = {std::string(19, 'a'), std::string(19, 'b'), "short"};
        if (reflow) expected.insert(expected.begin(), "$ kestrix update");
        // A terminal that cuts lines keeps the block on fewer rows than were
        // counted, so the redraw starts above it, over the line before.
        EXPECT_EQ(rows, expected) << "reflow " << reflow;
        // Zero means no row was written past its last column, so every cut line stayed on its own
        // row.
        EXPECT_EQ(screen.wraps(), 0);
        EXPECT_TRUE(screen.cursor_visible());
        EXPECT_EQ(screen.cursor_col(), 0);
        // The cursor ends on the fresh line just under the block.
        EXPECT_EQ(screen.cursor_row(), static_cast<int>(expected.size()));
    }
}

}  // namespace

// A finished line wider than the terminal shows whole, wrapped by the
// terminal, through redraws, a narrowing and the end; nothing of an older
// draw stays behind.
TEST(RenderBlock, FinishedLinesWrapWholeAcrossRedrawsAndResizes) {
    const std::string image = "registry.example.com/team/service:v1.2.3-" + std::string(30, 'f');  // 72 columns
    Screen screen(60, 20);
    screen.feed("$ kestrix kmg\n");
    DrawnBlock drawn;
    // The first line is finished, so it is drawn whole at 85 columns and wraps on screen. The
    // second is running and is cut.
    std::vector<BlockLine> block = {{"[1/2] [web]: " + image, true}, {"[2/2] [db]: waiting", false}};
    screen.feed(render_block(block, TermSize{60, 20}, drawn, false));
    // A redraw at the same width moves up 3 rows: 2 for the 85 columns at width 60 and 1 for the
    // second line.
    screen.feed(render_block(block, TermSize{60, 20}, drawn, false));
    screen.resize(25, true);
    // After narrowing to 25, the screen re-wraps the first line's 60 + 25 columns into 4 rows. The
    // renderer counts 85 / 25 rounded up, also 4, so the redraw starts on the block's top row.
    screen.feed(render_block(block, TermSize{25, 20}, drawn, false));
    block[1] = {"[2/2] [db]: postgres:16", true};
    screen.feed(render_block(block, TermSize{25, 20}, drawn, true));

    const std::string first = "[1/2] [web]: " + image;
    Lines expected = {"$ kestrix kmg"};
    // The first line is expected in 25-column pieces, as the terminal wraps it.
    for (size_t at = 0; at < first.size(); at += 25) expected.push_back(first.substr(at, 25));
    expected.push_back("[2/2] [db]: postgres:16");
    EXPECT_EQ(screen.all_lines(), expected);
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_row(), static_cast<int>(expected.size()));
}
