// The bytes that redraw a progress block in place. Pure: the display keeps a
// DrawnBlock between draws and writes what render_block returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/console_stream.h"

namespace kx::multi_progress {

// What the previous draw left on screen.
struct DrawnBlock {
    std::vector<int> row_widths;  // columns of each line drawn, top to bottom
    int cols = 0;                 // terminal width at that draw (0: unknown)
    bool cursor_hidden = false;
};

// Redraws `lines` over the block described by `drawn` and updates `drawn`.
//
// The cursor rests at the start of the line below the block between draws.
// A draw moves up over the old block, rewrites each line (cut to one column
// less than the terminal, so no line ever wraps), erases the rest of each
// line and everything below, and hides the cursor while the block is live.
// When the terminal became narrower since the last draw, the old lines are
// counted as the terminal re-wraps them, so nothing of the old block stays
// behind. While live, a block taller than the terminal shows only its last
// lines (rows already scrolled away cannot be rewritten); the final draw
// writes every line once and shows the cursor again.
//
// Control characters in a line (other than escape sequences) are drawn as
// spaces: a stray newline would break the row count. Returns "" when there
// is nothing to draw.
std::string render_block(const std::vector<std::string>& lines, std::optional<console::TermSize> size,
                         DrawnBlock& drawn, bool final);

}  // namespace kx::multi_progress
