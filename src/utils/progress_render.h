// The bytes that redraw a progress block in place. Pure: the display keeps a
// DrawnBlock between draws and writes what render_block returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/console_stream.h"

namespace kx::multi_progress {

// One line of the block as the display composed it.
struct BlockLine {
    std::string text;
    // A finished line keeps its whole text (it is the result the user waits
    // for) and the terminal wraps it; a running one is cut to the width.
    bool whole = false;
};

// What the previous draw left on screen.
struct DrawnBlock {
    std::vector<int> row_widths;  // columns of each line drawn, top to bottom
    int cols = 0;                 // terminal width at that draw (0: unknown)
    bool cursor_hidden = false;
};

// Redraws `lines` over the block described by `drawn` and updates `drawn`.
//
// The cursor rests at the start of the line below the block between draws.
// A draw moves up over the old block, rewrites each line, erases the rest
// of each line and everything below, and hides the cursor while the block
// is live. A running line is cut to one column less than the terminal, so
// it never wraps; a whole line wraps over as many rows as it needs. The old
// block is counted in rows as the terminal re-wraps its lines at the width
// it has now (as today's terminals, tmux included, do on a resize), so a
// narrower terminal leaves nothing of the old block behind. While live, a
// block taller than the terminal shows only its last lines (rows already
// scrolled away cannot be rewritten); the final draw writes every line once
// and shows the cursor again.
//
// Only text and colours of a line reach the terminal: every other escape
// sequence and control character is dropped (a line feed or tab becomes a
// space), and invalid UTF-8 becomes U+FFFD. Returns "" when there is
// nothing to draw.
std::string render_block(const std::vector<BlockLine>& lines, std::optional<console::TermSize> size,
                         DrawnBlock& drawn, bool final);

// A line as render_block writes it, before any cut: see above.
std::string display_text(std::string_view line);

}  // namespace kx::multi_progress
