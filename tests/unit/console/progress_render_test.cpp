#include "utils/progress_render.h"

#include <gtest/gtest.h>

#include "screen.h"

using kx::console::TermSize;
using kx::multi_progress::DrawnBlock;
using kx::multi_progress::render_block;
using kx::testing::Screen;

namespace {

using Lines = std::vector<std::string>;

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
    DrawnBlock drawn;
    for (const auto& s : steps) EXPECT_EQ(render_block(s.lines, s.size, drawn, s.final), s.bytes);
}

TEST(RenderBlock, EdgeCases) {
    struct Case {
        const char* name;
        DrawnBlock drawn;
        Lines lines;
        std::optional<TermSize> size;
        bool final;
        std::string bytes;
    };
    const Case cases[] = {
        {"nothing to draw", {}, {}, TermSize{20, 10}, false, ""},
        {"nothing ever drawn at the end", {}, {}, TermSize{20, 10}, true, ""},
        {"first draw is the last", {}, {"done"}, TermSize{20, 10}, true, "done\x1b[K\n\x1b[J"},
        {"cut one column short of the edge", {}, {"0123456789abc"}, TermSize{10, 5}, false,
         "\x1b[?25l012345678\x1b[K\n\x1b[J"},
        {"cut by display width, escapes kept", {}, {"\x1b[2m⠋\x1b[0m日本語"}, TermSize{6, 5}, false,
         "\x1b[?25l\x1b[2m⠋\x1b[0m日本\x1b[0m\x1b[K\n\x1b[J"},
        {"unknown size: no cut", {}, {"0123456789abc"}, std::nullopt, false,
         "\x1b[?25l0123456789abc\x1b[K\n\x1b[J"},
        {"control characters become spaces", {}, {"a\nb\tc\rd"}, TermSize{20, 5}, false,
         "\x1b[?25la b c d\x1b[K\n\x1b[J"},
        {"narrower terminal counts re-wrapped rows", {{30, 5, 0}, 40, true}, {"x", "y", "z"}, TermSize{10, 24}, false,
         "\r\x1b[5Ax\x1b[K\ny\x1b[K\nz\x1b[K\n\x1b[J"},  // 30 columns re-wrap to 3 rows, 5 and 0 take one each
        {"wider terminal keeps the count", {{30, 5}, 40, true}, {"x", "y"}, TermSize{100, 24}, false,
         "\r\x1b[2Ax\x1b[K\ny\x1b[K\n\x1b[J"},
        {"taller than the terminal: live shows the last rows", {}, {"1", "2", "3", "4", "5"}, TermSize{20, 4},
         false, "\x1b[?25l3\x1b[K\n4\x1b[K\n5\x1b[K\n\x1b[J"},
        {"taller than the terminal: the end shows them all", {{1, 1, 1}, 20, true}, {"1", "2", "3", "4", "5"},
         TermSize{20, 4}, true, "\r\x1b[3A1\x1b[K\n2\x1b[K\n3\x1b[K\n4\x1b[K\n5\x1b[K\n\x1b[J\x1b[?25h"},
    };
    for (auto c : cases) EXPECT_EQ(render_block(c.lines, c.size, c.drawn, c.final), c.bytes) << c.name;
}

// What a person sees after the block is redrawn over a resize, on a terminal
// that re-wraps lines and on one that cuts them.
TEST(RenderBlock, ResizeLeavesNoSmearOrDuplicate) {
    for (bool reflow : {true, false}) {
        Screen screen(60, 12);
        screen.feed("$ kestrix update\n");
        DrawnBlock drawn;
        Lines wide = {std::string(50, 'a'), std::string(45, 'b'), "short"};
        screen.feed(render_block(wide, TermSize{60, 12}, drawn, false));
        screen.resize(20, reflow);
        screen.feed(render_block(wide, TermSize{20, 12}, drawn, false));
        screen.feed(render_block(wide, TermSize{20, 12}, drawn, true));
        auto rows = screen.all_lines();
        Lines expected = {std::string(19, 'a'), std::string(19, 'b'), "short"};
        if (reflow) expected.insert(expected.begin(), "$ kestrix update");
        // A terminal that cuts lines keeps the block on fewer rows than were
        // counted, so the redraw starts above it, over the line before.
        EXPECT_EQ(rows, expected) << "reflow " << reflow;
        EXPECT_EQ(screen.wraps(), 0);
        EXPECT_TRUE(screen.cursor_visible());
        EXPECT_EQ(screen.cursor_col(), 0);
        EXPECT_EQ(screen.cursor_row(), static_cast<int>(expected.size()));
    }
}

}  // namespace
