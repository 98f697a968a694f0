// Drawing the tracker: bordered panes of log lines with titles and
// scrollbars, stacked in the log area, and the hint bar in the bottom row.
//
// Pure functions of the state and the frame: they draw into the buffer and
// do no I/O. Only the lines that fit a pane are converted from ANSI text,
// so a frame costs the same however many lines the panes hold.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "commands/kube/track/tui/state.h"
#include "commands/kube/track/tui/theme.h"
#include "term/buffer.h"
#include "term/text.h"

namespace kx::kube::track::tui {

// The log area (all rows but the last) and the hint bar (the last row).
struct ScreenAreas {
    term::Rect log;
    term::Rect hint;
};
ScreenAreas split_screen(term::Rect screen);

// `n` parts of `area` stacked top to bottom, each 1/n of its height (earlier
// parts take the remainder rows); no parts for n = 0.
std::vector<term::Rect> ratio_chunks(term::Rect area, std::size_t n);

// The key in `color`, bold, then ": {action}  " in bright white.
std::vector<term::Span> key_hint(std::string_view key, std::string_view action, term::Color color);

// The hint bar's text for the state: the prompt, or the key hints.
term::Line hint_line(const TuiState& state, std::uint16_t content_height);

// Where the panes shown go on a screen of this size: the selected pane
// alone while expanded, else the current tab's panes stacked evenly.
std::vector<PaneRect> pane_layout(const TuiState& state, term::Rect screen);

// Draws pane `position` of the state into `area`.
void render_pane(const TuiState& state, std::size_t position, term::Rect area, const Theme& theme,
                 term::Buffer& buffer);

// Draws the whole screen: the panes shown and the hint bar.
void render_tracker(const TuiState& state, const Theme& theme, term::Frame& frame);

}  // namespace kx::kube::track::tui
