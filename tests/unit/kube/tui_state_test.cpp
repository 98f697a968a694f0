/*
 * Unit tests for TuiState, the model behind the tracker's terminal interface. Each test builds
 * panes with state_with_panes, sets fields such as selected, tab, expanded or a pane's scroll
 * directly, calls one method and checks the fields again. Most methods take the content height,
 * because panes_per_tab, tab_range and view_height derive from it which panes are shown, and
 * selection, closing and keyboard scrolling act on that. A pane's scroll is an optional top line,
 * where an empty value means following the newest line. Mouse tests lay panes out through
 * pane_rects, and the last test edits the pattern prompt.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kube/track/tui/state.h"
#include "kube/tui_fixtures.h"

namespace kx::kube::track::tui {
namespace {

using namespace std::chrono_literals;
using testing::pane_keys;
using testing::pod;
using testing::state_with_panes;

// Each case gives a content height, a pane count and a tab, then the expected panes per tab, tab
// count, shown range and view height. From the first case: 49 gives 4 panes a tab, so 9 panes make
// 3 tabs and each pane gets 49 / 4 - 2 = 10 rows. A tab holding one pane gets 49 - 2 = 47, and a
// height of 0 gives 0 instead of wrapping below zero.
TEST(TuiStateTabs, PagesPanesByTwelveRowsAndSizesTheirText) {
    struct Case {
        std::uint16_t content_height;
        std::size_t panes;
        std::size_t tab;
        std::size_t per_tab, tab_count, begin, end, view_height;
    };
    const std::vector<Case> cases = {
        {49, 9, 0, 4, 3, 0, 4, 10},   // 50 rows: 4 panes a tab, 49 / 4 - 2
        {49, 9, 2, 4, 3, 8, 9, 47},   // last tab holds one pane, which gets all rows
        {49, 4, 0, 4, 1, 0, 4, 10},   // exactly one tab
        {12, 3, 1, 1, 3, 1, 2, 10},   // 13 rows: one pane a tab
        {11, 2, 0, 1, 2, 0, 1, 9},    // fewer rows than one pane wants: still one
        {0, 2, 0, 1, 2, 0, 1, 0},     // no rows: height stops at 0
        {49, 0, 0, 4, 1, 0, 0, 47},   // no panes: one empty tab, divided by 1
        {49, 5, 3, 4, 2, 5, 5, 47},   // tab beyond the last after a resize: nothing shown
    };
    for (const auto& c : cases) {
        TuiState state = state_with_panes(c.panes);
        state.tab = c.tab;
        // The cases have no names, so the trace labels a failure with its inputs.
        SCOPED_TRACE(::testing::Message() << "rows " << c.content_height << " panes " << c.panes << " tab " << c.tab);
        EXPECT_EQ(panes_per_tab(c.content_height), c.per_tab);
        EXPECT_EQ(state.tab_count(c.content_height), c.tab_count);
        // A tab past the last one yields an empty range clamped to the pane count, here begin and
        // end both 5 for 5 panes.
        const TabRange range = state.tab_range(c.content_height);
        EXPECT_EQ(range.begin, c.begin);
        EXPECT_EQ(range.end, c.end);
        EXPECT_EQ(state.view_height(c.content_height), c.view_height);
    }
}

// While expanded, only the selected pane is shown, whatever the tab. An out-of-range selection
// shows nothing, and the height falls back to the tab's.
TEST(TuiStateTabs, ShowsTheSelectedPaneAloneWhileExpanded) {
    TuiState state = state_with_panes(9);
    state.selected = 6;
    // Selection alone does not move the tab: pane 6 lives on tab 1, yet tab 0 still shows panes 0
    // to 3.
    EXPECT_EQ(state.shown_panes(49), (std::vector<std::size_t>{0, 1, 2, 3}));
    state.expanded = true;
    EXPECT_EQ(state.shown_panes(49), (std::vector<std::size_t>{6}));
    EXPECT_EQ(state.view_height(49), 47u) << "keyboard scrolling steps by the expanded pane";
    state.selected = 9;
    EXPECT_EQ(state.shown_panes(49), (std::vector<std::size_t>{}));
    EXPECT_EQ(state.view_height(49), 10u) << "nothing expanded after all: the tab's height";
}

// In the expanded view, scrolling acts on the selected pane with the expanded height: a line up
// lowers the top line by one, and a page up lowers it by the 47 rows of the view.
TEST(TuiStateTabs, UpInTheExpandedViewMovesWhatIsShown) {
    TuiState state = state_with_panes(9, 100);
    state.selected = 1;
    state.expanded = true;
    // This is 47, the whole content height less 2, not the 10 a pane gets inside a tab.
    const std::size_t height = state.view_height(49);
    const std::size_t first = state.panes[1].first_shown(height);
    state.scroll_up(height);
    EXPECT_EQ(state.panes[1].first_shown(height), first - 1);
    state.page_up(height);
    EXPECT_EQ(state.panes[1].first_shown(height), first - 1 - 47);
}

// keep_selection_shown moves the tab to the one holding the selected pane. With 73 rows there are
// 6 panes a tab, so pane 9 lands on tab 1 and pane 5 on tab 0. With 24 rows there are 2 a tab, so
// pane 7 is on tab 3. With no panes the tab is left as it was.
TEST(TuiStateTabs, AfterAResizeTheTabFollowsTheSelectedPane) {
    struct Case {
        const char* name;
        std::size_t panes, selected, tab;
        std::uint16_t content_height;
        std::size_t want_tab;
    };
    const std::vector<Case> cases = {
        {"grown: the tab is past the last one", 12, 9, 2, 73, 1},  // 6 a tab now
        {"grown: the selected pane moved to another tab", 12, 5, 1, 73, 0},
        {"shrunk: the selected pane is on a later tab", 9, 7, 1, 24, 3},  // 2 a tab now
        {"still shown: nothing changes", 9, 5, 1, 49, 1},
        {"no panes", 0, 0, 2, 49, 2},
    };
    for (const auto& c : cases) {
        TuiState state = state_with_panes(c.panes);
        state.selected = c.selected;
        state.tab = c.tab;
        state.keep_selection_shown(c.content_height);
        EXPECT_EQ(state.tab, c.want_tab) << c.name;
    }
}

// Each case runs its ops in order at a height of 49, which fits 4 panes a tab, and checks that
// selection and tab agree afterwards. Moving across a tab boundary changes the tab, and next and
// prev wrap around all panes. next_tab and prev_tab stop at the ends and select the first pane of
// the tab they reach. With no panes every op leaves both at 0.
TEST(TuiStateSelection, MovesPaneAndTabTogether) {
    using Op = std::function<void(TuiState&)>;
    const Op next = [](TuiState& s) { s.select_next(49); };
    const Op prev = [](TuiState& s) { s.select_prev(49); };
    const Op next_tab = [](TuiState& s) { s.next_tab(49); };
    const Op prev_tab = [](TuiState& s) { s.prev_tab(49); };
    struct Case {
        const char* name;
        std::size_t panes, selected, tab;
        std::vector<Op> ops;
        std::size_t want_selected, want_tab;
    };
    const std::vector<Case> cases = {
        {"next crosses into the second tab", 9, 3, 0, {next}, 4, 1},
        {"next wraps to the first pane", 9, 8, 2, {next}, 0, 0},
        {"prev wraps to the last pane", 9, 0, 0, {prev}, 8, 2},
        {"prev goes back a tab", 9, 4, 1, {prev}, 3, 0},
        {"next tab selects its first pane", 9, 1, 0, {next_tab}, 4, 1},
        {"next tab stops at the last", 9, 8, 2, {next_tab}, 8, 2},
        {"prev tab selects its first pane", 9, 6, 1, {prev_tab}, 0, 0},
        {"prev tab stops at the first", 9, 2, 0, {prev_tab}, 2, 0},
        {"a tab beyond the last comes back with a selection", 5, 4, 3, {next}, 0, 0},
        {"nothing to select", 0, 0, 0, {next, prev, next_tab, prev_tab}, 0, 0},
    };
    for (const auto& c : cases) {
        TuiState state = state_with_panes(c.panes);
        state.selected = c.selected;
        state.tab = c.tab;
        for (const auto& op : c.ops) op(state);
        EXPECT_EQ(state.selected, c.want_selected) << c.name;
        EXPECT_EQ(state.tab, c.want_tab) << c.name;
    }
}

// The pane is full, so one more line drops the oldest: the size stays MAX_PANE_LINES and index 0
// now holds p0-1.
TEST(TuiStateLines, KeepsTheNewest5000AndHoldsAScrolledViewStill) {
    TuiState state = state_with_panes(1, MAX_PANE_LINES);
    PodPane& pane = state.panes[0];
    ASSERT_EQ(pane.lines.size(), MAX_PANE_LINES);

    state.push_line("web/p0", "newest");
    EXPECT_EQ(pane.lines.size(), MAX_PANE_LINES);
    EXPECT_EQ(pane.lines[0], "p0-1");
    EXPECT_EQ(pane.lines[MAX_PANE_LINES - 1], "newest");
    // With scroll empty the pane follows, so the first shown line is the size minus the height,
    // here MAX_PANE_LINES - 10.
    EXPECT_EQ(pane.first_shown(10), MAX_PANE_LINES - 10) << "a following pane shows the newest lines";

    // A set scroll is an index into lines, so each dropped oldest line must lower it by one to
    // keep the same text at the top: 2 becomes 1, then 0.
    pane.scroll = 2;
    const std::string shown_before = pane.lines[*pane.scroll];
    state.push_line("web/p0", "a");
    EXPECT_EQ(pane.scroll, 1u);
    EXPECT_EQ(pane.lines[*pane.scroll], shown_before) << "the same line stays at the top";
    state.push_line("web/p0", "b");
    state.push_line("web/p0", "c");
    // Once scroll is 0 it cannot go lower, so further pushes keep it there while the top line's
    // text changes.
    EXPECT_EQ(pane.scroll, 0u) << "stops at the oldest line";
    EXPECT_EQ(pane.lines.size(), MAX_PANE_LINES);
}

// push_line for a key with no pane drops the line. add_pane for an existing key returns false and
// adds nothing. The pane keeps its lines and color but takes the new alive flag, so closing it
// stops the stream now running.
TEST(TuiStateLines, DropsLinesWithoutAPaneAndAPaneOfAKeyTakesItsNewStream) {
    TuiState state = state_with_panes(2, 1);
    state.push_line("web/gone", "lost");
    EXPECT_EQ(state.panes[0].lines.size(), 1u);
    EXPECT_EQ(state.panes[1].lines.size(), 1u);

    const AliveFlag first = state.panes[1].alive;
    const AliveFlag second = make_alive_flag();
    EXPECT_FALSE(state.add_pane(pod("p1"), second, term::color::RED));
    ASSERT_EQ(state.panes.size(), 2u);
    EXPECT_EQ(state.panes[1].alive, second) << "closing the pane must reach the stream now running";
    EXPECT_EQ(state.panes[1].lines.size(), 1u);
    // The RED passed in is ignored for an existing pane; it keeps its first color.
    EXPECT_EQ(state.panes[1].color, term::color::CYAN);
    // A use_count of 1 means only this test's copy still holds the old flag; the pane released it.
    EXPECT_EQ(first.use_count(), 1) << "the ended stream's flag is released";

    // A different namespace makes a different key, so this pane is new. It is appended at index 2,
    // the selection stays on pane 0, and the new pane starts out following.
    EXPECT_TRUE(state.add_pane(pod("p1", "other"), make_alive_flag(), term::color::RED));
    EXPECT_EQ(state.index.at("other/p1"), 2u);
    EXPECT_EQ(state.selected, 0u);
    EXPECT_FALSE(state.panes[2].scroll);
}

// bounded_pane_line keeps at most MAX_PANE_LINE_BYTES of a line and appends LINE_CUT_MARKER when
// it cut anything. The three-byte euro sign placed two bytes before the bound would end one byte
// past it, so it is dropped and the line is cut there. A nine-byte colour sequence starting five
// bytes before the bound is likewise dropped whole. A finished four-byte sequence at the start
// counts toward the bound, so only the bound less four bytes of the text stays.
TEST(TuiStateLines, APaneKeepsTheStartOfAnOverlongLineAndSaysItWasCut) {
    const std::string marker(LINE_CUT_MARKER);
    const std::string full(MAX_PANE_LINE_BYTES, 'x');
    const std::string euro = "\u20ac";
    struct Case {
        const char* name;
        std::string line, want;
    };
    const std::vector<Case> cases = {
        {"short lines are kept", "ok \x1b[31mred\x1b[0m", "ok \x1b[31mred\x1b[0m"},
        {"exactly the bound is kept", full, full},
        {"past it: cut and marked", full + "yz", full + marker},
        {"a character is not cut in two", full.substr(2) + euro + "z", full.substr(2) + marker},
        {"an escape sequence is not cut in two", full.substr(5) + "\x1b[38;5;2mgreen", full.substr(5) + marker},
        {"an earlier, finished sequence stays", "\x1b[1m" + full, "\x1b[1m" + full.substr(4) + marker},
    };
    for (const auto& c : cases) EXPECT_EQ(bounded_pane_line(c.line), c.want) << c.name;

    TuiState state = state_with_panes(1);
    // push_line applies the same bound, so a line ten times too long is stored as the bound plus
    // the marker.
    state.push_line("web/p0", std::string(10 * MAX_PANE_LINE_BYTES, 'y'));
    EXPECT_EQ(state.panes[0].lines[0].size(), MAX_PANE_LINE_BYTES + marker.size());
}

// With a height of 10 and 30 lines, the bottom top line is 20. Up from following starts at 19, and
// page up starts at 10. A down or page down that reaches 20 clears scroll so the pane follows
// again, and any move while following does nothing. A stale position of 100, past the bottom,
// still counts as reaching it. An empty pane has no oldest line, so home leaves it following.
TEST(TuiStateScrolling, ClampsAtBothEndsAndFollowsAgainAtTheBottom) {
    using Op = std::function<void(TuiState&)>;
    const std::size_t H = 10;
    const Op up = [](TuiState& s) { s.scroll_up(H); };
    const Op down = [](TuiState& s) { s.scroll_down(H); };
    const Op pgup = [](TuiState& s) { s.page_up(H); };
    const Op pgdn = [](TuiState& s) { s.page_down(H); };
    const Op top = [](TuiState& s) { s.scroll_to_top(); };
    const Op end = [](TuiState& s) { s.follow(); };
    struct Case {
        const char* name;
        std::size_t lines;
        std::optional<std::size_t> scroll;
        Op op;
        std::optional<std::size_t> want;
    };
    const std::vector<Case> cases = {
        {"up from following starts one above the bottom", 30, std::nullopt, up, 19},
        {"up when everything fits is scrolled at 0", 5, std::nullopt, up, 0},
        {"up at the oldest line stays", 30, 0, up, 0},
        {"down one above the bottom follows", 30, 19, down, std::nullopt},
        {"down moves one line", 30, 5, down, 6},
        {"down while following does nothing", 30, std::nullopt, down, std::nullopt},
        {"page up from following", 30, std::nullopt, pgup, 10},
        {"page up stops at 0", 30, 4, pgup, 0},
        {"page down moves a page", 30, 5, pgdn, 15},
        {"page down reaching the bottom follows", 30, 10, pgdn, std::nullopt},
        {"page down while following does nothing", 30, std::nullopt, pgdn, std::nullopt},
        {"home scrolls to the oldest", 30, std::nullopt, top, 0},
        {"home on an empty pane does nothing", 0, std::nullopt, top, std::nullopt},
        {"end follows", 30, 3, end, std::nullopt},
        {"a stale position past the bottom still moves", 30, 100, down, std::nullopt},
    };
    for (const auto& c : cases) {
        TuiState state = state_with_panes(1, c.lines);
        state.panes[0].scroll = c.scroll;
        c.op(state);
        EXPECT_EQ(state.panes[0].scroll, c.want) << c.name;
    }
}

// Selected is 2 with only two panes, so the scrolling methods must check the index and change no
// pane.
TEST(TuiStateScrolling, ActsOnlyOnAValidSelection) {
    TuiState state = state_with_panes(2, 30);
    state.selected = 2;
    state.scroll_up(10);
    state.page_up(10);
    state.scroll_to_top();
    EXPECT_FALSE(state.panes[0].scroll);
    EXPECT_FALSE(state.panes[1].scroll);
}

// Closing the selected pane clears its alive flag, adds its key to the dismissed set, removes the
// pane and rebuilds index. When a pane follows, the selection keeps its position, so the next pane
// takes it. Closing the last position moves the selection back one, here to pane 3, and the tab
// follows to 0 because 4 panes fit one tab at 49.
TEST(TuiStateClose, ClosingAPaneDismissesItAndKeepsTheSelectionValid) {
    struct Case {
        const char* name;
        std::size_t panes, selected, tab;
        std::vector<std::string> want_keys;
        std::size_t want_selected, want_tab;
    };
    const std::vector<Case> cases = {
        {"the last pane of all", 1, 0, 0, {}, 0, 0},
        {"the last position moves the selection back a tab", 5, 4, 1,
         {"web/p0", "web/p1", "web/p2", "web/p3"}, 3, 0},
        {"a middle pane: the next one takes its place", 3, 1, 0, {"web/p0", "web/p2"}, 1, 0},
    };
    for (const auto& c : cases) {
        TuiState state = state_with_panes(c.panes);
        state.selected = c.selected;
        state.tab = c.tab;
        // These are read before closing, since the pane is erased from panes.
        const AliveFlag closed = state.panes[c.selected].alive;
        const std::string closed_key = state.panes[c.selected].key;
        KeySet dismissed;
        state.close_selected_pane(dismissed, 49);
        EXPECT_EQ(pane_keys(state), c.want_keys) << c.name;
        EXPECT_EQ(state.selected, c.want_selected) << c.name;
        EXPECT_EQ(state.tab, c.want_tab) << c.name;
        EXPECT_FALSE(closed->load()) << c.name;
        EXPECT_TRUE(dismissed.contains(closed_key)) << c.name;
        // Removing a pane shifts the later ones, so every key in index must map to its new
        // position and no stale key may remain.
        for (std::size_t p = 0; p < state.panes.size(); ++p) EXPECT_EQ(state.index.at(state.panes[p].key), p);
        EXPECT_EQ(state.index.size(), state.panes.size()) << c.name;
    }

    // A default state has no panes, so closing must do nothing.
    TuiState empty;
    KeySet dismissed;
    empty.close_selected_pane(dismissed, 49);
    EXPECT_TRUE(empty.panes.empty());

    // A selected pane off screen (the tab was not yet moved after a resize)
    // is not closed; expanded, the selected pane is what is shown.
    TuiState off_screen = state_with_panes(9);
    // At 49 rows tab 0 shows panes 0 to 3, so the selected pane 5 is not on screen and stays open.
    off_screen.selected = 5;
    off_screen.close_selected_pane(dismissed, 49);
    EXPECT_EQ(off_screen.panes.size(), 9u);
    off_screen.expanded = true;
    off_screen.close_selected_pane(dismissed, 49);
    EXPECT_EQ(off_screen.panes.size(), 8u);
    EXPECT_TRUE(dismissed.contains("web/p5"));
}

// close_current_tab closes every pane in the current tab's range, then selects the first pane of
// what follows. With 12 panes on tab 1, it closes p4 to p7 and leaves 8, with p8 now at position
// 4, still on tab 1. Closing the one-pane last tab of 9 leaves 8, whose last tab is 1, starting at
// 4. While expanded, the only tab still closes all three panes. A tab past the last has an empty
// range, so nothing closes and selection and tab stay.
TEST(TuiStateClose, ClosingATabRemovesItsRangeAndShowsWhatFollows) {
    struct Case {
        const char* name;
        std::size_t panes, tab;
        bool expanded;
        std::vector<std::string> want_closed;
        std::size_t want_panes, want_selected, want_tab;
    };
    const std::vector<Case> cases = {
        {"second of three tabs", 12, 1, false, {"web/p4", "web/p5", "web/p6", "web/p7"}, 8, 4, 1},
        {"last partial tab goes back one", 9, 2, false, {"web/p8"}, 8, 4, 1},
        {"the only tab", 3, 0, true, {"web/p0", "web/p1", "web/p2"}, 0, 0, 0},
        {"a tab beyond the last closes nothing", 5, 3, false, {}, 5, 4, 3},
    };
    for (const auto& c : cases) {
        TuiState state = state_with_panes(c.panes);
        state.tab = c.tab;
        // This is the first pane of the tab, clamped to the last pane for a tab past the end: 5
        // panes on tab 3 give min(12, 4) = 4.
        state.selected = std::min(c.tab * 4, c.panes - 1);
        state.expanded = c.expanded;
        // The flags are copied out first, since closing erases the panes; the shared copies stay
        // readable afterwards.
        const std::vector<AliveFlag> flags = [&] {
            std::vector<AliveFlag> f;
            for (const auto& pane : state.panes) f.push_back(pane.alive);
            return f;
        }();
        KeySet dismissed;
        state.close_current_tab(dismissed, 49);
        EXPECT_EQ(state.panes.size(), c.want_panes) << c.name;
        EXPECT_EQ(state.selected, c.want_selected) << c.name;
        EXPECT_EQ(state.tab, c.want_tab) << c.name;
        std::size_t dead = 0;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            // The keys from state_with_panes are web/p0, web/p1 and so on in pane order, so index
            // i names the i-th original pane.
            const std::string key = fmt::format("web/p{}", i);
            const bool closed = std::find(c.want_closed.begin(), c.want_closed.end(), key) != c.want_closed.end();
            // A closed pane's flag must be false, and each open pane's flag still true.
            EXPECT_EQ(!flags[i]->load(), closed) << c.name << " " << key;
            EXPECT_EQ(dismissed.contains(key), closed) << c.name << " " << key;
            EXPECT_EQ(state.index.contains(key), !closed) << c.name << " " << key;
            dead += closed;
        }
        EXPECT_EQ(dead, c.want_closed.size()) << c.name;
    }
    // The survivors keep their order: the panes after the closed range move up to fill it.
    TuiState state = state_with_panes(12);
    state.tab = 1;
    KeySet dismissed;
    state.close_current_tab(dismissed, 49);
    EXPECT_EQ(pane_keys(state), (std::vector<std::string>{"web/p0", "web/p1", "web/p2", "web/p3", "web/p8", "web/p9",
                                                          "web/p10", "web/p11"}));
}

// Two panes stacked: p0 in rows 0-9, p1 in rows 10-19, 40 columns wide.
TuiState two_laid_out_panes(std::size_t lines) {
    // pane_rects pairs a pane index with its screen rectangle; the mouse methods find the pane
    // under the pointer through these.
    TuiState state = state_with_panes(2, lines);
    state.pane_rects = {{0, term::Rect{0, 0, 40, 10}}, {1, term::Rect{0, 10, 40, 10}}};
    return state;
}

// Every press is at column 5, inside the text of both panes. Two presses on one pane less than 400
// ms apart toggle expanded. The press that completes a pair does not start a new one, so the third
// press is single and the fourth, 150 ms later, pairs with it and collapses the view. A press
// outside every rectangle is ignored and does not break the pair made at 0 and 300 ms. Presses on
// different panes only move the selection.
TEST(TuiStateMouse, TwoPressesWithin400msOnOnePaneToggleTheExpandedView) {
    const Instant t0{};
    struct Press {
        std::uint16_t row;
        std::chrono::milliseconds at;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        bool want_expanded;
        std::size_t want_selected;
    };
    const std::vector<Case> cases = {
        {"300 ms apart", {{2, 0ms}, {3, 300ms}}, true, 0},
        {"a third press is single again", {{2, 0ms}, {3, 300ms}, {3, 350ms}}, true, 0},
        {"a third and fourth collapse", {{2, 0ms}, {3, 300ms}, {3, 350ms}, {3, 500ms}}, false, 0},
        {"exactly 400 ms is too slow", {{2, 0ms}, {3, 400ms}}, false, 0},
        {"399 ms is quick enough", {{2, 0ms}, {3, 399ms}}, true, 0},
        {"different panes", {{2, 0ms}, {12, 300ms}}, false, 1},
        {"outside every pane is no press", {{2, 0ms}, {30, 100ms}, {3, 300ms}}, true, 0},
    };
    for (const auto& c : cases) {
        // No lines are needed. Starting with pane 1 selected shows that a press on pane 0 selects
        // it.
        TuiState state = two_laid_out_panes(0);
        state.selected = 1;
        for (const auto& press : c.presses) state.click(5, press.row, t0 + press.at);
        EXPECT_EQ(state.expanded, c.want_expanded) << c.name;
        EXPECT_EQ(state.selected, c.want_selected) << c.name;
    }
}

// Column 38 or 39 on a text row jumps the scroll. With 108 lines and 8 text rows, the bottom top
// line is 100, and track row r maps to (r - 1) * 100 / 7 in integers: row 5 gives 57, row 7 gives
// 85, and the last row follows. With 9 lines the bottom is 1, so row 4 gives 3 / 7 = 0.
TEST(TuiStateMouse, ScrollbarRowsMapOntoScrollPositions) {
    // A 10-row pane: border rows 0 and 9, text rows 1-8 (track 8).
    struct Case {
        const char* name;
        std::size_t lines;
        std::uint16_t column, row;
        std::optional<std::size_t> want;
    };
    const std::vector<Case> cases = {
        {"first track row: oldest", 108, 38, 1, 0},
        {"the right border counts too", 108, 39, 1, 0},
        {"middle row", 108, 38, 5, 57},  // 4 * 100 / 7
        {"row before the last", 108, 38, 7, 85},
        {"last track row follows", 108, 38, 8, std::nullopt},
        {"left of the scrollbar: nothing", 108, 37, 1, 77},
        {"top border row: nothing", 108, 38, 0, 77},
        {"bottom border row: nothing", 108, 38, 9, 77},
        {"lines that fit follow", 8, 38, 1, std::nullopt},
        {"one line too many: first row scrolls to 0", 9, 38, 1, 0},
        {"one line too many: middle row still scrolled", 9, 38, 4, 0},
        {"one line too many: last row follows", 9, 38, 8, std::nullopt},
    };
    for (const auto& c : cases) {
        TuiState state = two_laid_out_panes(c.lines);
        // 77 marks an untouched scroll: the cases that must do nothing expect it unchanged.
        state.panes[0].scroll = 77;  // cells that do nothing leave this
        TuiState::scroll_to_scrollbar_pos(c.column, c.row, state.pane_rects[0].rect, &state.panes[0]);
        EXPECT_EQ(state.panes[0].scroll, c.want) << c.name;
    }
    // scroll_to_scrollbar_pos is static and takes the pane by pointer; a null pane is accepted and
    // nothing is touched.
    TuiState::scroll_to_scrollbar_pos(38, 1, term::Rect{0, 0, 40, 10}, nullptr);  // no pane: nothing to touch
    // Degenerate rectangles must not wrap around.
    TuiState tiny = state_with_panes(1, 50);
    // A rectangle one column wide and two rows tall has no text rows, so the scroll stays empty.
    TuiState::scroll_to_scrollbar_pos(0, 1, term::Rect{0, 0, 1, 2}, &tiny.panes[0]);
    EXPECT_FALSE(tiny.panes[0].scroll);
}

// Pane 1 spans rows 10 to 19, so row 11 is its first track row and row 15 its fifth. A press on
// its scrollbar jumps to 0 and selects it. A drag on row 15 jumps to 4 * 92 / 7 = 52 but leaves
// the selection on pane 0. A wheel at row 12 steps three lines: from following, 92 - 3 = 89; from
// 80, 83; from 90, 93 passes the bottom and follows. While input_mode is set, every mouse action
// is ignored.
TEST(TuiStateMouse, PressDragAndWheelActOnThePaneUnderThePointer) {
    const Instant t0{};
    struct Case {
        const char* name;
        std::function<void(TuiState&)> act;
        std::optional<std::size_t> want_scroll0, want_scroll1;
        std::size_t want_selected;
    };
    // 100 lines in 8-row text: bottom at 92.
    const std::vector<Case> cases = {
        {"press on the scrollbar jumps and selects", [&](TuiState& s) { s.click(39, 11, t0); }, std::nullopt, 0, 1},
        {"press in the text only selects", [&](TuiState& s) { s.click(20, 11, t0); }, std::nullopt, std::nullopt, 1},
        {"drag on the scrollbar jumps, selection stays", [](TuiState& s) { s.scrollbar_drag(38, 15); },
         std::nullopt, 52, 0},
        {"drag on the border row does nothing", [](TuiState& s) { s.scrollbar_drag(38, 19); }, std::nullopt,
         std::nullopt, 0},
        {"drag in the text does nothing", [](TuiState& s) { s.scrollbar_drag(10, 15); }, std::nullopt, std::nullopt,
         0},
        {"wheel up scrolls three back and selects", [](TuiState& s) { s.wheel_up(3, 12); }, std::nullopt, 89, 1},
        {"wheel down while following does nothing", [](TuiState& s) { s.wheel_down(3, 12); }, std::nullopt,
         std::nullopt, 1},
        {"wheel down near the bottom follows", [](TuiState& s) {
             s.panes[1].scroll = 90;
             s.wheel_down(3, 12);
         }, std::nullopt, std::nullopt, 1},
        {"wheel down moves three", [](TuiState& s) {
             s.panes[1].scroll = 80;
             s.wheel_down(3, 12);
         }, std::nullopt, 83, 1},
        {"outside every pane", [](TuiState& s) { s.wheel_up(3, 25); }, std::nullopt, std::nullopt, 0},
        {"ignored while the prompt is open", [&](TuiState& s) {
             s.input_mode = true;
             s.wheel_up(3, 12);
             s.click(39, 11, t0);
             s.scrollbar_drag(38, 15);
         }, std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        TuiState state = two_laid_out_panes(100);
        c.act(state);
        EXPECT_EQ(state.panes[0].scroll, c.want_scroll0) << c.name;
        EXPECT_EQ(state.panes[1].scroll, c.want_scroll1) << c.name;
        EXPECT_EQ(state.selected, c.want_selected) << c.name;
    }
}

// The four characters take one, two, three and four bytes in the stored input, and each backspace
// removes a whole character. Extra backspaces on an empty input are harmless. Submitting nothing
// returns no pattern and keeps the prompt open. A submit returns the text and closes the prompt
// with the input cleared; cancel does the same without returning anything.
TEST(TuiStatePrompt, EditsAndSubmitsThePattern) {
    TuiState state;
    state.open_prompt();
    for (char32_t ch : std::u32string_view(U"qé€𝄞")) state.prompt_type(ch);
    EXPECT_EQ(state.input, "qé€𝄞");
    state.prompt_backspace();
    EXPECT_EQ(state.input, "qé€");
    state.prompt_backspace();
    state.prompt_backspace();
    EXPECT_EQ(state.input, "q");
    state.prompt_backspace();
    state.prompt_backspace();
    EXPECT_EQ(state.input, "");
    EXPECT_EQ(state.prompt_submit(), std::nullopt);
    EXPECT_TRUE(state.input_mode) << "an empty prompt stays open";

    state.prompt_type(U'a');
    state.prompt_type(U'p');
    EXPECT_EQ(state.prompt_submit(), "ap");
    EXPECT_EQ(state.input, "");
    EXPECT_FALSE(state.input_mode);

    state.open_prompt();
    state.prompt_type(U'x');
    state.prompt_cancel();
    EXPECT_EQ(state.input, "");
    EXPECT_FALSE(state.input_mode);
}

}  // namespace
}  // namespace kx::kube::track::tui
