/*
 * Renders tracker states into off-screen buffers and compares both the text and the style of
 * chosen cells. The cases cover tabs of bordered panes, scrollbars, the scrolled title, the
 * expanded view, tiny or empty terminals, escape sequences in log text and the hint bar. The last
 * test checks how ratio_chunks splits a height among a number of stacked parts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/kube/track/tui/render.h"
#include "kube/tui_fixtures.h"
#include "term/buffer.h"

namespace kx::kube::track::tui {
namespace {

using testing::pod;
using testing::state_with_panes;

// Renders a state with the default theme into a fresh buffer of the given size.
term::Buffer draw(const TuiState& state, std::uint16_t columns, std::uint16_t rows) {
    term::Buffer buffer(term::Rect{0, 0, columns, rows});
    term::Frame frame{buffer};
    render_tracker(state, Theme{}, frame);
    return buffer;
}

// Builds the expected cell for a symbol with the given colour and modifiers, leaving the
// background at its default.
term::Cell styled(term::Color fg, term::Modifiers modifiers, const char* symbol) {
    term::Cell cell;
    cell.symbol = symbol;
    cell.fg = fg;
    cell.modifiers = modifiers;
    return cell;
}

// At two panes a tab, each pane gets 12 rows and so ten text rows. p0's three lines fit and get no
// scrollbar. p1 shows the last ten of its 20 lines, and its thumb fills the lower 4 of the 8 track
// cells, matching ten visible of twenty. Three panes at two a tab make the [1/2] indicator.
TEST(TrackerRender, DrawsATabOfBorderedPanesWithTitlesScrollbarAndHints) {
    TuiState state = state_with_panes(3);
    for (int i = 0; i < 3; ++i) state.push_line("web/p0", "line " + std::to_string(i));
    for (int i = 0; i < 20; ++i) state.push_line("web/p1", "row " + std::to_string(i));

    const term::Buffer buffer = draw(state, 30, 25);  // 24 rows of panes: two a tab
    EXPECT_EQ(buffer.lines(), (std::vector<std::string>{
                                  "┌ web/p0 ────────────────────┐",
                                  "│line 0                      │",
                                  "│line 1                      │",
                                  "│line 2                      │",
                                  "│                            │",
                                  "│                            │",
                                  "│                            │",
                                  "│                            │",
                                  "│                            │",
                                  "│                            │",
                                  "│                            │",
                                  "└────────────────────────────┘",
                                  "┌ web/p1 ────────────────────┐",
                                  "│row 10                      ▲",
                                  "│row 11                      ║",
                                  "│row 12                      ║",
                                  "│row 13                      ║",
                                  "│row 14                      ║",
                                  "│row 15                      █",
                                  "│row 16                      █",
                                  "│row 17                      █",
                                  "│row 18                      █",
                                  "│row 19                      ▼",
                                  "└────────────────────────────┘",
                                  " [1/2]  ←→: tabs  Tab: switch ",
                              }));

    const Theme theme;
    using namespace term::modifier;
    EXPECT_EQ(buffer.at(0, 0), styled(theme.pod_colors[0], BOLD, "┌")) << "selected pane: bold border";
    EXPECT_EQ(buffer.at(29, 5), styled(theme.pod_colors[0], BOLD, "│")) << "no scrollbar when the lines fit";
    EXPECT_EQ(buffer.at(0, 12), styled(theme.pod_colors[0], DIM, "┌")) << "other panes: dim border";
    EXPECT_EQ(buffer.at(2, 0), styled(theme.accent_colors[0], BOLD, "w"));
    EXPECT_EQ(buffer.at(2, 12), styled(theme.accent_colors[1], BOLD, "w")) << "title colour follows the position";
    // The scrollbar replaces the right border's colour and keeps its weight.
    EXPECT_EQ(buffer.at(29, 13), styled(term::color::BRIGHT_BLACK, DIM, "▲"));
    EXPECT_EQ(buffer.at(29, 18), styled(term::color::BRIGHT_BLACK, DIM, "█"));
    EXPECT_EQ(buffer.at(1, 13), styled(term::color::RESET, NONE, "r"));

    // The tab indicator and the rest of the hint bar share a dark background, and the keys and
    // actions of the hints get different foregrounds.
    term::Cell tab_indicator = styled(term::color::BRIGHT_WHITE, BOLD, "[");
    tab_indicator.bg = term::Color::rgb(30, 30, 30);
    EXPECT_EQ(buffer.at(1, 24), tab_indicator);
    EXPECT_EQ(buffer.at(0, 24).bg, term::Color::rgb(30, 30, 30));
    EXPECT_EQ(buffer.at(8, 24).fg, term::color::BRIGHT_CYAN) << "the key of a hint";
    EXPECT_EQ(buffer.at(10, 24).fg, term::color::BRIGHT_WHITE) << "the action of a hint";
}

// Five text rows at scroll 3 show l3 to l7. Scrolling adds [SCROLLED] to the title and gives it a
// fixed highlight colour, and the selected pane's scrollbar takes the pane colour in bold.
// follow() drops the offset, so the title returns to its accent colour and l19 sits on the bottom
// text row.
TEST(TrackerRender, ScrolledPaneShowsItsPositionAndTitleUntilItFollows) {
    TuiState state;
    state.add_pane(pod("api-1"), make_alive_flag(), term::color::GREEN);
    for (int i = 0; i < 20; ++i) state.push_line("web/api-1", "l" + std::to_string(i));
    state.panes[0].scroll = 3;

    term::Buffer buffer = draw(state, 24, 8);
    EXPECT_EQ(buffer.lines(), (std::vector<std::string>{
                                  "┌ web/api-1 [SCROLLED] ┐",
                                  "│l3                    ▲",
                                  "│l4                    █",
                                  "│l5                    ║",
                                  "│l6                    ║",
                                  "│l7                    ▼",
                                  "└──────────────────────┘",
                                  " Tab: switch  ↑↓: scroll",
                              }));
    EXPECT_EQ(buffer.at(2, 0), styled(term::Color::rgb(255, 204, 0), term::modifier::BOLD, "w"));
    EXPECT_EQ(buffer.at(23, 1), styled(term::color::GREEN, term::modifier::BOLD, "▲")) << "selected: pane colour";

    state.follow();
    buffer = draw(state, 24, 8);
    EXPECT_EQ(buffer.lines()[0], "┌ web/api-1 ───────────┐");
    EXPECT_EQ(buffer.lines()[5], "│l19                   ▼");
    EXPECT_EQ(buffer.at(2, 0), styled(Theme{}.accent_colors[0], term::modifier::BOLD, "w"));
}

// When expanded, the selected pane alone takes every row above the hint bar; with no panes, only
// the hint bar is drawn.
TEST(TrackerRender, ShowsTheExpandedPaneAloneAndNothingWithoutPanes) {
    TuiState state = state_with_panes(3, 2);
    state.selected = 2;
    state.expanded = true;
    EXPECT_EQ(draw(state, 20, 6).lines(), (std::vector<std::string>{
                                              "┌ web/p2 ──────────┐",
                                              "│p2-0              │",
                                              "│p2-1              │",
                                              "│                  │",
                                              "└──────────────────┘",
                                              " [1/3]  ←→: tabs  Ta",
                                          }));

    TuiState empty;
    EXPECT_EQ(draw(empty, 20, 3).lines(), (std::vector<std::string>{
                                              "                    ",
                                              "                    ",
                                              " Tab: switch  ↑↓: sc",
                                          }));
}

// One pane of 50 lines, scrolled to 10, is squeezed down to nothing. The hint bar keeps the last
// row whenever there is one, and rows or columns that do not fit are cut off.
TEST(TrackerRender, TinyTerminalsCutEverythingWithoutFailing) {
    struct Case {
        std::uint16_t columns, rows;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {0, 0, {}},
        {7, 1, {" Tab: s"}},
        {7, 2, {"└ web/┘", " Tab: s"}},  // one row: the bottom border over the top
        {7, 3, {"┌ web/┐", "└─────┘", " Tab: s"}},
        {2, 5, {"┌┐", "││", "││", "└┘", " T"}},  // too short for a scrollbar
    };
    for (const auto& c : cases) {
        TuiState state = state_with_panes(1, 50);
        state.panes[0].scroll = 10;
        EXPECT_EQ(draw(state, c.columns, c.rows).lines(), c.want) << c.columns << "x" << c.rows;
    }
}

// Twelve columns leave ten for text, which is padded or cut to that width.
TEST(TrackerRender, PaneTextKeepsColoursAndNeverPassesEscapesThrough) {
    struct Case {
        const char* name;
        std::string line;
        std::string shown;
        term::Color first_fg;
    };
    // Colour codes turn into cell styles, and other escape sequences vanish together with their
    // arguments. A line holding a sequence that does not parse is shown as plain text: its escape
    // bytes are removed, the rest of the sequence stays visible, and the line is cut at ten
    // columns.
    const std::vector<Case> cases = {
        {"colours become styles", "\x1b[31mred\x1b[0m ok", "red ok    ", term::color::RED},
        {"title, clear and clipboard writes are dropped", "\x1b]0;owned\x07" "a\x1b[2Jb\x1b]52;c;aGk=\x07" "c",
         "abc       ", term::color::RESET},
        {"cursor moves are dropped", "\x1b[1;1Hx\x1b[5Ay", "xy        ", term::color::RESET},
        {"a malformed sequence makes the text plain", "\x1b[31mred\x1b[38;5m", "[31mred[38", term::color::RESET},
        {"wide characters take two columns", "日本x", "日本x     ", term::color::RESET},
    };
    for (const auto& c : cases) {
        TuiState state = state_with_panes(1);
        state.push_line("web/p0", c.line);
        const term::Buffer buffer = draw(state, 12, 4);
        EXPECT_EQ(buffer.lines()[1], "│" + c.shown + "│") << c.name;
        EXPECT_EQ(buffer.at(1, 1).fg, c.first_fg) << c.name;
    }
}

// With 49 as the second argument, panes go four to a tab: ten panes make [1/3], while one full tab
// drops the tab hints. Expanding changes what f says, and turning capture off renames m and adds a
// Ctrl+↑↓ hint. The prompt replaces every hint with the typed pattern and its two keys.
TEST(TrackerRender, HintBarNamesTheKeysForTheState) {
    struct Case {
        const char* name;
        std::size_t panes;
        bool expanded, capture, prompt;
        std::string input;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"ten panes in tabs of four", 10, false, true, false, "",
         " [1/3]  ←→: tabs  Tab: switch  ↑↓: scroll  End: follow  f: expand  a: add pod  d: close pane  "
         "D: close tab  m: select text  q: quit  "},
        {"one full tab has no tab hints", 4, false, true, false, "",
         " Tab: switch  ↑↓: scroll  End: follow  f: expand  a: add pod  d: close pane  D: close tab  "
         "m: select text  q: quit  "},
        {"expanded, mouse capture off", 1, true, false, false, "",
         " Tab: switch  ↑↓: scroll  End: follow  f: collapse  a: add pod  d: close pane  D: close tab  "
         "m: mouse mode  Ctrl+↑↓: scroll  q: quit  "},
        {"prompt", 10, false, true, true, "api",
         " Pattern: api█  Enter: add  Esc: cancel  "},
    };
    for (const auto& c : cases) {
        TuiState state = state_with_panes(c.panes);
        state.expanded = c.expanded;
        state.mouse_capture = c.capture;
        state.input_mode = c.prompt;
        state.input = c.input;
        EXPECT_EQ(hint_line(state, 49).plain(), c.want) << c.name;
    }

    // An empty prompt still yields eight spans, and the checks pin the style of every second one.
    TuiState prompt;
    prompt.input_mode = true;
    const term::Line line = hint_line(prompt, 49);
    ASSERT_EQ(line.spans.size(), 8u);
    EXPECT_EQ(line.spans[0].style, term::Style{}.bold());
    EXPECT_EQ(line.spans[2].style, term::Style{}.with_fg(term::color::BRIGHT_WHITE));
    EXPECT_EQ(line.spans[4].style, term::Style{}.with_fg(term::color::GREEN).bold());
    EXPECT_EQ(line.spans[6].style, term::Style{}.with_fg(term::color::RED).bold());

    // key_hint pairs a bold key in the given colour with its action in bright white, followed by
    // two spaces.
    EXPECT_EQ(key_hint("q", "quit", term::color::BRIGHT_YELLOW),
              (std::vector<term::Span>{{"q", term::Style{}.with_fg(term::color::BRIGHT_YELLOW).bold()},
                                       {": quit  ", term::Style{}.with_fg(term::color::BRIGHT_WHITE)}}));
}

// Each part gets height / n rows, and the first height % n parts get one row more: 49 in 4 is 12
// remainder 1, giving 13, 12, 12, 12, and 2 in 3 gives 1, 1, 0. A count of zero gives no parts.
TEST(TrackerRender, RatioChunksShareTheRowsEvenly) {
    struct Case {
        std::uint16_t height;
        std::size_t n;
        std::vector<std::uint16_t> heights;
    };
    const std::vector<Case> cases = {
        {49, 4, {13, 12, 12, 12}},
        {48, 4, {12, 12, 12, 12}},
        {10, 3, {4, 3, 3}},
        {2, 3, {1, 1, 0}},
        {10, 0, {}},
    };
    for (const auto& c : cases) {
        const auto parts = ratio_chunks(term::Rect{0, 0, 10, c.height}, c.n);
        std::vector<std::uint16_t> heights;
        std::uint16_t y = 0;
        for (const auto& part : parts) {
            EXPECT_EQ(part.y, y) << "parts are stacked without gaps";
            y = static_cast<std::uint16_t>(y + part.height);
            heights.push_back(part.height);
        }
        EXPECT_EQ(heights, c.heights) << c.height << " rows in " << c.n;
    }
}

}  // namespace
}  // namespace kx::kube::track::tui
