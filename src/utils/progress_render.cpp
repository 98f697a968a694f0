#include "utils/progress_render.h"

#include <algorithm>

#include <fmt/format.h>

#include "term/sanitize.h"
#include "utils/display_width.h"

namespace kx::multi_progress {

namespace {

// Rows a line of `width` columns takes on a terminal `cols` wide (unknown
// when 0: one row).
int rows_for(int width, int cols) { return cols > 0 ? std::max(1, (width + cols - 1) / cols) : 1; }

// Rows the old block takes now, re-wrapped at the present width.
int rows_taken(const DrawnBlock& drawn, std::optional<console::TermSize> size) {
    const int cols = size && size->cols > 0 ? size->cols : drawn.cols;
    int rows = 0;
    for (int w : drawn.row_widths) rows += rows_for(w, cols);
    return rows;
}

}  // namespace

std::string display_text(std::string_view line) {
    std::string text = term::sanitize_colored(line);
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
    return text;
}

std::string render_block(const std::vector<BlockLine>& lines, std::optional<console::TermSize> size,
                         DrawnBlock& drawn, bool final) {
    bool drawn_before = !drawn.row_widths.empty();
    if (lines.empty() && !drawn_before) return "";
    const int cols = size ? size->cols : 0;

    std::vector<std::string> texts;
    std::vector<int> widths;
    texts.reserve(lines.size());
    widths.reserve(lines.size());
    for (const auto& line : lines) {
        std::string text = display_text(line.text);
        if (!line.whole && cols > 0) text = text_width::truncate_to_width(text, cols - 1);
        widths.push_back(text_width::display_width(text));
        texts.push_back(std::move(text));
    }

    // While live, only the last lines that fit above the bottom row.
    size_t first = 0;
    if (!final && size && size->rows >= 2) {
        int rows = 0;
        first = lines.size();
        while (first > 0 && rows + rows_for(widths[first - 1], cols) <= size->rows - 1)
            rows += rows_for(widths[--first], cols);
        if (first == lines.size() && first > 0) --first;  // one line taller than the terminal
    }

    std::string out;
    if (!final && !drawn.cursor_hidden) {
        out += "\x1b[?25l";
        drawn.cursor_hidden = true;
    }
    if (drawn_before) {
        out += '\r';
        if (int up = rows_taken(drawn, size); up > 0) out += fmt::format("\x1b[{}A", up);
    }
    for (size_t i = first; i < lines.size(); ++i) {
        out += texts[i];
        // A line that ends exactly at the edge leaves the cursor waiting to
        // wrap; erasing there would take its last character with it.
        if (cols <= 0 || widths[i] == 0 || widths[i] % cols != 0) out += "\x1b[K";
        out += '\n';
    }
    out += "\x1b[J";
    if (final && drawn.cursor_hidden) {
        out += "\x1b[?25h";
        drawn.cursor_hidden = false;
    }
    drawn.row_widths.assign(widths.begin() + static_cast<std::ptrdiff_t>(first), widths.end());
    drawn.cols = cols;
    return out;
}

}  // namespace kx::multi_progress
