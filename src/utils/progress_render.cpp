#include "utils/progress_render.h"

#include <algorithm>

#include <fmt/format.h>

#include "utils/display_width.h"

namespace kx::multi_progress {

namespace {

std::string sanitize(const std::string& line) {
    std::string out = line;
    for (char& c : out) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != 0x1b) || byte == 0x7f) c = ' ';
    }
    return out;
}

// Rows the old block takes now: a terminal that got narrower re-wraps each
// old line that no longer fits.
int rows_taken(const DrawnBlock& drawn, std::optional<console::TermSize> size) {
    int cols = size ? size->cols : 0;
    if (cols <= 0 || drawn.cols <= 0 || cols >= drawn.cols) return static_cast<int>(drawn.row_widths.size());
    int rows = 0;
    for (int w : drawn.row_widths) rows += std::max(1, (w + cols - 1) / cols);
    return rows;
}

}  // namespace

std::string render_block(const std::vector<std::string>& lines, std::optional<console::TermSize> size,
                         DrawnBlock& drawn, bool final) {
    bool drawn_before = !drawn.row_widths.empty();
    if (lines.empty() && !drawn_before) return "";

    size_t first = 0;
    if (!final && size && size->rows >= 2 && lines.size() > static_cast<size_t>(size->rows - 1)) {
        first = lines.size() - static_cast<size_t>(size->rows - 1);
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

    std::vector<int> widths;
    widths.reserve(lines.size() - first);
    for (size_t i = first; i < lines.size(); ++i) {
        std::string text = sanitize(lines[i]);
        if (size && size->cols > 0) text = text_width::truncate_to_width(text, size->cols - 1);
        widths.push_back(text_width::display_width(text));
        out += text;
        out += "\x1b[K\n";
    }
    out += "\x1b[J";
    if (final && drawn.cursor_hidden) {
        out += "\x1b[?25h";
        drawn.cursor_hidden = false;
    }
    drawn.row_widths = std::move(widths);
    drawn.cols = size ? size->cols : 0;
    return out;
}

}  // namespace kx::multi_progress
