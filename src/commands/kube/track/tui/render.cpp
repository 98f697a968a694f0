/*
 * Draws the tracker screen into a frame buffer from TuiState alone. render_tracker asks
 * pane_layout which panes are shown and where, draws each through render_pane, then paints the
 * hint bar on the bottom row. Both pane_layout and render_tracker take the content height as the
 * screen height less one row. That matches the one-row hint area split_screen makes, so the tab
 * count in the hint bar agrees with the panes laid out.
 */
#include "commands/kube/track/tui/render.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "term/ansi.h"
#include "term/layout.h"
#include "term/widgets.h"

namespace kx::kube::track::tui {

namespace {

// Saturating subtraction: 1 row less 2 gives 0, not a wrapped uint16 value.
std::uint16_t rows_below(std::uint16_t rows, std::uint16_t less) { return rows > less ? rows - less : 0; }

term::Style fg(term::Color color) { return term::Style{}.with_fg(color); }

// The pane's visible lines as styled text; a malformed escape sequence makes
// them plain rather than dropping them.
term::Text visible_text(const PodPane& pane, std::size_t first, std::size_t height) {
    // Clamps to the pane's line count, so a window running past the end just yields fewer lines;
    // first 95, height 10 and 100 lines gives indices 95 to 99.
    const std::size_t end = std::min(first + height, pane.lines.size());
    std::string joined;
    for (std::size_t i = first; i < end; ++i) {
        if (i > first) joined += '\n';
        joined += pane.lines[i];
    }
    if (Result<term::Text> styled = term::ansi_to_text(joined)) return std::move(*styled);
    return term::Text::raw(joined);
}

}  // namespace

ScreenAreas split_screen(term::Rect screen) {
    // The fixed one-row constraint comes last, so the hint bar is the bottom row and the log area
    // takes whatever is left above it.
    const std::array constraints = {term::Constraint::min(0), term::Constraint::length(1)};
    const auto parts = term::split(screen, term::Direction::Vertical, constraints);
    return {parts[0], parts[1]};
}

std::vector<term::Rect> ratio_chunks(term::Rect area, std::size_t n) {
    if (n == 0) return {};
    const std::vector<term::Constraint> constraints(n, term::Constraint::ratio(1, static_cast<std::uint32_t>(n)));
    return term::split(area, term::Direction::Vertical, constraints);
}

std::vector<term::Span> key_hint(std::string_view key, std::string_view action, term::Color color) {
    return {
        term::Span{std::string(key), fg(color).bold()},
        term::Span{fmt::format(": {}  ", action), fg(palette::HINT_TEXT)},
    };
}

term::Line hint_line(const TuiState& state, std::uint16_t content_height) {
    std::vector<term::Span> spans;
    const auto hint = [&spans](std::string_view key, std::string_view action, term::Color color) {
        for (auto& span : key_hint(key, action, color)) spans.push_back(std::move(span));
    };
    // In prompt mode the bar shows only the pattern typed so far, a block cursor and the Enter and
    // Esc hints, leaving out the normal key hints.
    if (state.input_mode) {
        spans.push_back({" Pattern: ", term::Style{}.bold()});
        spans.push_back({state.input, {}});
        spans.push_back({"█", fg(palette::HINT_TEXT)});
        spans.push_back({"  ", {}});
        hint("Enter", "add", term::color::GREEN);
        hint("Esc", "cancel", term::color::RED);
        return term::Line(std::move(spans));
    }
    spans.push_back({" ", {}});
    // The tab position appears only when the panes need more than one tab; `tab` is zero-based, so
    // the first of three shows [1/3].
    if (const std::size_t tabs = state.tab_count(content_height); tabs > 1) {
        spans.push_back({fmt::format("[{}/{}]", state.tab + 1, tabs), fg(palette::HINT_TEXT).bold()});
        spans.push_back({"  ", {}});
        hint("←→", "tabs", term::color::BRIGHT_CYAN);
    }
    hint("Tab", "switch", term::color::BRIGHT_CYAN);
    hint("↑↓", "scroll", term::color::BRIGHT_CYAN);
    hint("End", "follow", term::color::BRIGHT_CYAN);
    hint("f", state.expanded ? "collapse" : "expand", term::color::BRIGHT_CYAN);
    hint("a", "add pod", term::color::BRIGHT_GREEN);
    hint("d", "close pane", term::color::BRIGHT_RED);
    hint("D", "close tab", term::color::BRIGHT_RED);
    hint("m", state.mouse_capture ? "select text" : "mouse mode", term::color::BRIGHT_CYAN);
    if (!state.mouse_capture) hint("Ctrl+↑↓", "scroll", term::color::BRIGHT_CYAN);
    hint("q", "quit", term::color::BRIGHT_YELLOW);
    return term::Line(std::move(spans));
}

std::vector<PaneRect> pane_layout(const TuiState& state, term::Rect screen) {
    // Panes are chosen for the log area's height, the screen less the hint row, the same height
    // hint_line uses for its tab count.
    const std::vector<std::size_t> shown = state.shown_panes(rows_below(screen.height, 1));
    const std::vector<term::Rect> parts = ratio_chunks(split_screen(screen).log, shown.size());
    std::vector<PaneRect> layout;
    layout.reserve(shown.size());
    // `parts` has one rect per shown pane, so index i pairs the i-th shown pane with the i-th
    // slice from the top.
    for (std::size_t i = 0; i < shown.size(); ++i) layout.push_back({shown[i], parts[i]});
    return layout;
}

void render_pane(const TuiState& state, std::size_t position, term::Rect area, const Theme& theme,
                 term::Buffer& buffer) {
    const PodPane& pane = state.panes[position];
    const bool selected = position == state.selected;
    const bool scrolled = pane.scroll.has_value();

    term::Style border = fg(pane.color);
    border = selected ? border.bold() : border.dim();
    // A scrolled pane's title takes the scrolled colour whatever its position; otherwise the
    // accent cycles through eight colours by position.
    const term::Color title_color = scrolled ? palette::SCROLLED_TITLE : theme.accent_colors[position % 8];
    const std::string title = scrolled ? fmt::format(" {} [SCROLLED] ", pane.key) : fmt::format(" {} ", pane.key);
    const term::Block block{
        .borders = term::border::ALL,
        .border_style = border,
        .title = term::Line({term::Span{title, fg(title_color).bold()}}),
    };
    block.render(area, buffer);

    // Two rows go to the top and bottom borders, so a pane two rows tall or less shows no lines.
    const std::size_t height = rows_below(area.height, 2);
    const std::size_t first = pane.first_shown(height);
    const term::Text text = visible_text(pane, first, height);
    term::Paragraph{.text = text, .style = {}}.render(block.inner(area), buffer);

    // The scrollbar appears only when the lines overflow the inner height; 30 lines in a 12-row
    // pane with 10 inner rows get one.
    if (pane.lines.size() > height) {
        const term::Scrollbar bar{
            .style = fg(selected ? pane.color : palette::UNSELECTED_SCROLLBAR),
            .content_length = pane.bottom(height),
            .position = first,
            .viewport_length = height,
        };
        // The bar's area skips the top and bottom border rows, so it spans the same rows as the
        // text.
        bar.render(term::Rect{area.x, static_cast<std::uint16_t>(area.y + 1), area.width, rows_below(area.height, 2)},
                   buffer);
    }
}

void render_tracker(const TuiState& state, const Theme& theme, term::Frame& frame) {
    for (const PaneRect& placed : pane_layout(state, frame.area()))
        render_pane(state, placed.pane, placed.rect, theme, frame.buffer);

    const ScreenAreas areas = split_screen(frame.area());
    const std::uint16_t content_height = rows_below(frame.area().height, 1);

    // The whole row gets the background first, so cells past the end of the hint text are shaded
    // too.
    frame.buffer.set_style(areas.hint, term::Style{}.with_bg(palette::HINT_BAR_BACKGROUND));
    frame.buffer.set_line(areas.hint.x, areas.hint.y, hint_line(state, content_height), areas.hint.width);
}

}  // namespace kx::kube::track::tui
