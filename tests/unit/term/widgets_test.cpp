/*
 * Tests the widgets Block, Paragraph and Scrollbar drawn into a Buffer, along with the
 * scrollbar_thumb calculation and split from the layout code. Rendered output is checked row by
 * row through buf.lines(), and styles cell by cell through buf.at(x, y).
 */
#include "term/widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/layout.h"

namespace kx::term {
namespace {

using Lines = std::vector<std::string>;

// The inner area is 12x4. The first line is cut to 12 columns, only six of the 14-column wide
// characters fit, and the fifth line has no row left. The scrollbar takes the right column of rows
// 1-4, with its arrows on the end rows. Position 6 of content 6 puts the thumb at the last track
// cell.
TEST(Widgets, PaneWithTitleTextAndScrollbar) {
    Buffer buf(Rect{0, 0, 14, 6});
    const Rect area{0, 0, 14, 6};
    const Block block{border::ALL, Style{}.with_fg(color::CYAN).dim(), Line({{" web/api-1 ", Style{}.bold()}})};
    block.render(area, buf);
    const Text text = Text::raw("first line is long\n字字字字字字字\nshort\nfourth\nfifth is not drawn");
    Paragraph{text, {}}.render(block.inner(area), buf);
    // Over the right border, between the corners.
    Scrollbar{.style = Style{}.with_fg(color::CYAN), .content_length = 6, .position = 6, .viewport_length = 4}
        .render(Rect{0, 1, 14, 4}, buf);
    EXPECT_EQ(buf.lines(), (Lines{
                               "┌ web/api-1 ─┐",
                               "│first line i▲",
                               "│字字字字字字║",
                               "│short       █",
                               "│fourth      ▼",
                               "└────────────┘",
                           }));
    // The title keeps its own look instead of taking the dim border's.
    EXPECT_EQ(buf.at(2, 0).modifiers, modifier::BOLD);
    // The title cell keeps its own bold and default colour, while the corner at 0,0 stays DIM and
    // the scrollbar cell is cyan.
    EXPECT_EQ(buf.at(2, 0).fg, color::RESET);
    EXPECT_EQ(buf.at(0, 0).modifiers, modifier::DIM);
    EXPECT_EQ(buf.at(13, 2).fg, color::CYAN);
}

// In 9 columns the corners sit at 0 and 8, so the title fills columns 1-7, " a-very", and stops
// short of the corner. With only top and bottom borders there are no corners, and the title still
// starts at column 1.
TEST(Widgets, BlockTitleIsCutBeforeTheCornerAndBordersFollowTheFlags) {
    struct Case {
        const char* what;
        Borders borders;
        const char* title;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"long title", border::ALL, " a-very-long-title ", {"┌ a-very┐", "│       │", "└───────┘"}},
        {"no title", border::ALL, nullptr, {"┌───────┐", "│       │", "└───────┘"}},
        {"top and bottom only", border::TOP | border::BOTTOM, "T", {"─T───────", "         ", "─────────"}},
        {"none", border::NONE, "T", {"         ", "         ", "         "}},
    };
    for (const Case& c : cases) {
        Buffer buf(Rect{0, 0, 9, 3});
        Block block{c.borders, {}, std::nullopt};
        if (c.title) block.title = Line(c.title);
        block.render(buf.area(), buf);
        EXPECT_EQ(buf.lines(), c.lines) << c.what;
    }
    // Left and top borders each take one cell, so a 5x5 area leaves 1,1 with size 4x4.
    EXPECT_EQ((Block{border::LEFT | border::TOP, {}, {}}.inner(Rect{0, 0, 5, 5})), (Rect{1, 1, 4, 4}));
}

TEST(Widgets, ParagraphDrawsOnlyTheRowsThatFit) {
    Buffer buf(Rect{0, 0, 6, 3});
    const Text text = Text::raw("one\ntwo\nthree\nfour");
    // The 4x2 area at 1,1 holds only "one" and "two"; the last two lines are not drawn.
    Paragraph{text, Style{}.with_bg(color::BLUE)}.render(Rect{1, 1, 4, 2}, buf);
    EXPECT_EQ(buf.lines(), (Lines{"      ", " one  ", " two  "}));
    // The background fills every cell of the area, even those past the text, and nothing outside
    // it.
    EXPECT_EQ(buf.at(4, 2).bg, color::BLUE);  // the style covers the whole area
    EXPECT_EQ(buf.at(5, 2).bg, color::RESET);
}

// Arguments are track, content, position and viewport. The expected thumbs fit size = track ×
// viewport / (content + viewport), at least 1, for example 10×10/20 = 5. They also fit start =
// (track − size) × position / content, rounded and capped at the end, for example 5×5/10 = 2.5 →
// 3. A zero track gives an empty thumb.
TEST(Scrollbar, ThumbSizeAndPlace) {
    struct Case {
        std::size_t track, content, position, viewport;
        Thumb thumb;
    };
    const std::vector<Case> cases = {
        {10, 0, 0, 10, {0, 10}},     // nothing to scroll: the thumb fills the track
        {10, 10, 0, 10, {0, 5}},     // half the text visible
        {10, 10, 10, 10, {5, 5}},    // at the end
        {10, 10, 5, 10, {3, 5}},     // halfway, rounded
        {10, 4990, 0, 10, {0, 1}},   // never thinner than one row
        {10, 4990, 4990, 10, {9, 1}},
        {10, 4990, 9000, 10, {9, 1}},  // a position past the end is the end
        {0, 5, 2, 5, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrollbar_thumb(c.track, c.content, c.position, c.viewport), c.thumb)
            << c.track << " " << c.content << " " << c.position << " " << c.viewport;
}

// Eleven rows in thirds give 3 each, and the 2 left over go to the earliest parts, giving 4, 4, 3.
// A quarter of 10 rounds up to 3. The minimums share the 7 rows left after the length, giving 4
// and 3. Once rows run out, later parts are cut, here to 2 and then 0. A ratio with a zero
// denominator gets no rows.
TEST(Layout, SplitsByLengthsRatiosAndMinimums) {
    struct Case {
        const char* what;
        std::uint16_t height;
        std::vector<Constraint> constraints;
        std::vector<std::uint16_t> heights;
    };
    const auto third = Constraint::ratio(1, 3);
    const std::vector<Case> cases = {
        {"log area and a one-row bar", 24, {Constraint::min(0), Constraint::length(1)}, {23, 1}},
        {"no room for the bar", 0, {Constraint::min(0), Constraint::length(1)}, {0, 0}},
        {"equal ratios, remainder to the first", 11, {third, third, third}, {4, 4, 3}},
        {"equal ratios that divide evenly", 12, {third, third, third}, {4, 4, 4}},
        {"one ratio of one", 7, {Constraint::ratio(1, 1)}, {7}},
        {"ratios that do not fill the whole", 10, {Constraint::ratio(1, 4), Constraint::ratio(1, 4)}, {3, 3}},
        {"leftover shared by the minimums", 10, {Constraint::min(1), Constraint::length(3), Constraint::min(1)},
         {4, 3, 3}},
        {"too much asked: later parts are cut", 5, {Constraint::length(3), Constraint::length(3), Constraint::min(2)},
         {3, 2, 0}},
        {"zero denominator", 5, {Constraint::ratio(1, 0), Constraint::min(0)}, {0, 5}},
    };
    for (const Case& c : cases) {
        const Rect area{2, 3, 7, c.height};
        const std::vector<Rect> rects = split(area, Direction::Vertical, c.constraints);
        ASSERT_EQ(rects.size(), c.heights.size()) << c.what;
        // Parts must stack with no gaps from the area's top, so the expected y adds up the
        // heights.
        std::uint16_t y = area.y;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i], (Rect{2, y, 7, c.heights[i]})) << c.what << " part " << i;
            y = static_cast<std::uint16_t>(y + c.heights[i]);
        }
    }
    // Horizontal split divides the width the same way and keeps the height.
    const std::vector<Rect> columns =
        split(Rect{0, 0, 10, 2}, Direction::Horizontal, std::vector{Constraint::length(4), Constraint::min(0)});
    EXPECT_EQ(columns, (std::vector<Rect>{{0, 0, 4, 2}, {4, 0, 6, 2}}));
}

}  // namespace
}  // namespace kx::term
