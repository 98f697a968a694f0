/*
 * Tests how buffers become terminal bytes. append_diff writes only the cells that differ between
 * two Buffers, sgr_for builds the style sequence for one cell, and Screen clears and redraws in
 * full on the first frame, after a size change or after invalidate. set_string takes 0-based x, y,
 * while the CSI H moves in the expected bytes are 1-based row;column.
 */
#include "term/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx::term {
namespace {

// before draws the old state, which is also the starting state of the new buffer, and after draws
// the new frame.
struct DiffCase {
    const char* what;
    std::function<void(Buffer&)> before;
    std::function<void(Buffer&)> after;
    std::string bytes;
};

// set_string(2, 1, "x") becomes ESC[2;3H, row 1+1 and column 2+1. In "abcd" to "aXYd" only columns
// 1 and 2 change, so one move is written, followed by "XY". Adding bold writes only 1, but
// dropping bold needs 0;31 first. After a non-ASCII cluster the cursor is placed again, as at
// column 3 after 字 and column 7 before c. A narrow cell over half of 字 writes a space into the
// other half.
TEST(ScreenDiff, WritesOnlyChangedCells) {
    const Style red = Style{}.with_fg(color::RED);
    const std::vector<DiffCase> cases = {
        {"equal buffers", [](Buffer& b) { b.set_string(0, 0, "same", {}); },
         [](Buffer& b) { b.set_string(0, 0, "same", {}); }, ""},
        {"one cell", [](Buffer&) {}, [](Buffer& b) { b.set_string(2, 1, "x", {}); }, "\x1b[2;3Hx"},
        {"a run needs one cursor move", [](Buffer& b) { b.set_string(0, 0, "abcd", {}); },
         [](Buffer& b) { b.set_string(0, 0, "aXYd", {}); }, "\x1b[1;2HXY"},
        {"gaps and rows move the cursor", [](Buffer&) {},
         [](Buffer& b) {
             b.set_string(0, 0, "a", {});
             b.set_string(3, 0, "b", {});
             b.set_string(0, 1, "c", {});
         },
         "\x1b[1;1Ha\x1b[1;4Hb\x1b[2;1Hc"},
        {"styles are set once and reset at the end", [](Buffer&) {},
         [red](Buffer& b) {
             b.set_string(0, 0, "ab", red);
             b.set_string(2, 0, "c", red.bold());
         },
         "\x1b[1;1H\x1b[31mab\x1b[1mc\x1b[0m"},
        {"switching an attribute off resets first", [](Buffer&) {},
         [red](Buffer& b) {
             b.set_string(0, 0, "a", red.bold());
             b.set_string(1, 0, "b", red);
         },
         "\x1b[1;1H\x1b[1;31ma\x1b[0;31mb\x1b[0m"},
        {"a style change alone is written", [](Buffer& b) { b.set_string(0, 0, "a", {}); },
         [](Buffer& b) { b.set_string(0, 0, "a", Style{}.with_bg(Color::rgb(30, 30, 30))); },
         "\x1b[1;1H\x1b[48;2;30;30;30ma\x1b[0m"},
        {"the cursor is placed again after a non-ASCII cluster", [](Buffer&) {},
         [](Buffer& b) { b.set_string(0, 0, "字ab─e\u0301c", {}); }, "\x1b[1;1H字\x1b[1;3Hab─e\u0301\x1b[1;7Hc"},
        {"a narrow cluster over a wide one rewrites the second half", [](Buffer& b) { b.set_string(0, 0, "字", {}); },
         [](Buffer& b) { b.set_string(0, 0, "a", {}); }, "\x1b[1;1Ha "},
        {"a wide cluster over two narrow ones", [](Buffer& b) { b.set_string(0, 0, "abc", {}); },
         [](Buffer& b) { b.set_string(0, 0, "字", {}); }, "\x1b[1;1H字\x1b[1;3H "},
    };
    // Both buffers start from before, so the diff sees only what after changes.
    for (const DiffCase& c : cases) {
        Buffer prev(Rect{0, 0, 8, 2}), next(Rect{0, 0, 8, 2});
        c.before(prev);
        c.before(next);
        // next is emptied before after draws, so cells that after leaves alone differ from prev
        // and come out as blanks.
        next.reset();
        c.after(next);
        std::string out;
        append_diff(prev, next, out);
        EXPECT_EQ(out, c.bytes) << c.what;
    }
}

// The expected codes are the standard SGR numbers: 30-37 and 40-47 for basic colours, 90-97 and
// 100-107 for bright ones, 38;5 and 48;5 for indexed colours, 38;2 for RGB, and 1-9 for
// attributes. A default cell produces an empty string.
TEST(ScreenDiff, SgrForEveryKindOfColourAndAttribute) {
    const auto cell = [](Color fg, Color bg, Modifiers m) { return Cell{"x", fg, bg, m}; };
    const std::vector<std::pair<Cell, std::string>> cases = {
        {cell(color::RESET, color::RESET, modifier::NONE), ""},
        {cell(color::CYAN, color::BLACK, modifier::NONE), "\x1b[36;40m"},
        {cell(color::BRIGHT_BLACK, color::BRIGHT_WHITE, modifier::NONE), "\x1b[90;107m"},
        {cell(Color::indexed(208), Color::indexed(16), modifier::NONE), "\x1b[38;5;208;48;5;16m"},
        {cell(Color::rgb(255, 204, 0), color::RESET, modifier::NONE), "\x1b[38;2;255;204;0m"},
        {cell(color::RESET, color::RESET,
              modifier::BOLD | modifier::DIM | modifier::ITALIC | modifier::UNDERLINED | modifier::SLOW_BLINK |
                  modifier::RAPID_BLINK | modifier::REVERSED | modifier::HIDDEN | modifier::CROSSED_OUT),
         "\x1b[1;2;3;4;5;6;7;8;9m"},
    };
    for (const auto& [c, sgr] : cases) EXPECT_EQ(sgr_for(c), sgr);
}

// Both the first frame and a change from width 4 to 5 start with reset and clear, then draw
// everything. An identical frame writes nothing, and "a" after "ab" writes only a blank at column
// 2. invalidate forces a full redraw even at the same size.
TEST(Screen, ClearsAndRedrawsOnTheFirstFrameAndAfterAResize) {
    Screen screen;
    // begin hands out the buffer for the area, and finish appends whatever that frame needs
    // written.
    const auto frame = [&](Rect area, std::string_view text) {
        Buffer& b = screen.begin(area);
        b.set_string(0, 0, text, {});
        std::string out;
        screen.finish(out);
        return out;
    };
    EXPECT_EQ(frame({0, 0, 4, 2}, "ab"), "\x1b[0m\x1b[2J\x1b[1;1Hab");
    EXPECT_EQ(frame({0, 0, 4, 2}, "ab"), "");
    EXPECT_EQ(frame({0, 0, 4, 2}, "a"), "\x1b[1;2H ");
    EXPECT_EQ(frame({0, 0, 5, 2}, "a"), "\x1b[0m\x1b[2J\x1b[1;1Ha");
    screen.invalidate();
    EXPECT_EQ(frame({0, 0, 5, 2}, "a"), "\x1b[0m\x1b[2J\x1b[1;1Ha");
}

}  // namespace
}  // namespace kx::term
