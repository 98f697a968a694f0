// The tracker's view model: one pane per followed pod with its newest lines
// and scroll position, tabs of panes, the selection, the expanded view, the
// pattern prompt and the mouse-capture setting, and every change that
// events, keys and mouse actions make to them.
//
// Pure: nothing here draws, reads input or looks at the clock (the caller
// passes the instant of a click). The only state shared with other threads
// is each pane's `alive` flag and the dismissed-keys set given to the close
// operations. A TuiState is used by the interface thread alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/kube/track/discovery.h"
#include "commands/kube/track/tui/event.h"
#include "commands/kube/track/tui/line_ring.h"
#include "commands/kube/track/tui/shared.h"
#include "term/buffer.h"
#include "term/style.h"

namespace kx::kube::track::tui {

inline constexpr std::size_t MAX_PANE_LINES = 5000;
// A pane keeps at most this many bytes of a line, then LINE_CUT_MARKER: far
// more than any screen row shows, and 5000 such lines stay affordable.
inline constexpr std::size_t MAX_PANE_LINE_BYTES = 8 * 1024;
inline constexpr std::string_view LINE_CUT_MARKER = " …[line cut]";
inline constexpr std::uint16_t MIN_PANE_ROWS = 12;
inline constexpr std::int64_t DOUBLE_CLICK_MS = 400;
inline constexpr std::size_t WHEEL_LINES = 3;

using Instant = std::chrono::steady_clock::time_point;

struct PodPane {
    std::optional<std::size_t> scroll;  // first line shown; absent while following
    std::string key;
    LineRing lines{MAX_PANE_LINES};
    AliveFlag alive;
    term::Color color;

    // The first line shown when the pane's text is `height` rows tall: the
    // newest lines while following, else `scroll` kept above that bottom.
    std::size_t bottom(std::size_t height) const { return lines.size() > height ? lines.size() - height : 0; }
    std::size_t first_shown(std::size_t height) const {
        return scroll ? std::min(*scroll, bottom(height)) : bottom(height);
    }
};

// A pane laid out in the current turn.
struct PaneRect {
    std::size_t pane = 0;
    term::Rect rect;
};

struct LastClick {
    std::size_t pane = 0;
    Instant at;
};

// Positions [begin, end) of the panes on one tab; empty when begin == end.
struct TabRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
    bool empty() const { return begin == end; }
};

// The line as a pane keeps it: unchanged up to MAX_PANE_LINE_BYTES bytes;
// else its first bytes up to that size, cut before any character or escape
// sequence that would run past it, then LINE_CUT_MARKER.
std::string bounded_pane_line(std::string line);

// Panes that fit one tab: one per MIN_PANE_ROWS rows, at least one.
std::size_t panes_per_tab(std::uint16_t content_height);

struct TuiState {
    std::string input;  // the pattern being typed
    std::vector<PodPane> panes;
    std::vector<PaneRect> pane_rects;
    std::optional<LastClick> last_click;  // a press that may start a double click
    std::unordered_map<std::string, std::size_t> index;
    std::size_t selected = 0;
    std::size_t tab = 0;
    bool expanded = false;
    bool input_mode = false;
    bool mouse_capture = true;

    // Tabs and what is shown, for a log area of `content_height` rows.
    std::size_t tab_count(std::uint16_t content_height) const;
    TabRange tab_range(std::uint16_t content_height) const;
    // The selected pane alone while expanded, else the current tab's range;
    // positions outside `panes` are left out.
    std::vector<std::size_t> shown_panes(std::uint16_t content_height) const;
    // Text height for keyboard scrolling: the expanded pane's while a pane
    // is expanded, else the height each pane of the current tab gets, less
    // borders.
    std::size_t view_height(std::uint16_t content_height) const;
    // Puts the current tab where the selected pane is shown, when it is not
    // (the terminal has changed size since the tab was chosen).
    void keep_selection_shown(std::uint16_t content_height);

    // The selected pane, or null when `selected` is not a valid position.
    PodPane* selected_pane();

    // Appends a line (bounded_pane_line) to the pod's pane, dropping the
    // oldest at 5000 lines (a scrolled pane's position moves with its text).
    // A key without a pane drops the line.
    void push_line(const std::string& key, std::string line);
    // Appends a following, empty pane for the pod unless its key has one;
    // an existing pane takes the new stream's `alive` flag instead (its old
    // stream has ended), so closing it stops the stream now running.
    // Returns whether a pane was created.
    bool add_pane(const PodInfo& pod, AliveFlag alive, term::Color color);
    void rebuild_index();

    void select_next(std::uint16_t content_height);
    void select_prev(std::uint16_t content_height);
    void next_tab(std::uint16_t content_height);
    void prev_tab(std::uint16_t content_height);
    void toggle_expanded() { expanded = !expanded; }
    void collapse() { expanded = false; }

    // Keyboard scrolling of the selected pane by lines or pages of
    // `view_height` rows.
    void scroll_up(std::size_t view_height);
    void scroll_down(std::size_t view_height);
    void page_up(std::size_t view_height);
    void page_down(std::size_t view_height);
    void scroll_to_top();
    void follow();

    // Closing for good: each closed pane's `alive` is cleared (its stream
    // stops) and its key added to `dismissed` (never followed again). A
    // selected pane that is not shown is not closed.
    void close_selected_pane(KeySet& dismissed, std::uint16_t content_height);
    void close_current_tab(KeySet& dismissed, std::uint16_t content_height);

    // Mouse actions at a screen cell, on the pane laid out there (ignored
    // where there is none, and while the prompt is open).
    void click(std::uint16_t column, std::uint16_t row, Instant now);
    void scrollbar_drag(std::uint16_t column, std::uint16_t row);
    void wheel_up(std::uint16_t column, std::uint16_t row);
    void wheel_down(std::uint16_t column, std::uint16_t row);
    // Scrolls `pane` (drawn in `rect`) to the position of `row` on its
    // scrollbar; the last position follows. Cells left of the scrollbar
    // columns and the border rows do nothing.
    static void scroll_to_scrollbar_pos(std::uint16_t column, std::uint16_t row, term::Rect rect, PodPane* pane);

    // The pattern prompt.
    void open_prompt() { input_mode = true; }
    void prompt_type(char32_t ch);
    void prompt_backspace();
    // Closes the prompt and returns the typed pattern; with nothing typed
    // the prompt stays open and nothing is returned.
    std::optional<std::string> prompt_submit();
    void prompt_cancel();

    // Flips mouse capture; returns the new setting.
    bool toggle_mouse_capture() { return mouse_capture = !mouse_capture; }

private:
    const PaneRect* pane_rect_at(std::uint16_t column, std::uint16_t row) const;
    void close_at(std::size_t position, KeySet& dismissed);
};

}  // namespace kx::kube::track::tui
