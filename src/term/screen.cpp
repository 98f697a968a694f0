#include "term/screen.h"

#include <fmt/format.h>

#include "platform/error.h"
#include "term/utf8.h"

namespace kx::term {

namespace {

// The attributes in the order of their SGR numbers 1-9.
constexpr Modifiers SGR_ORDER[] = {modifier::BOLD,       modifier::DIM,         modifier::ITALIC,
                                   modifier::UNDERLINED, modifier::SLOW_BLINK,  modifier::RAPID_BLINK,
                                   modifier::REVERSED,   modifier::HIDDEN,      modifier::CROSSED_OUT};

struct Pen {
    Color fg = color::RESET;
    Color bg = color::RESET;
    Modifiers modifiers = modifier::NONE;

    bool same_as(const Cell& c) const { return fg == c.fg && bg == c.bg && modifiers == c.modifiers; }
    bool is_default() const { return fg == color::RESET && bg == color::RESET && modifiers == modifier::NONE; }
};

void add_param(std::string& params, std::string_view p) {
    if (!params.empty()) params += ';';
    params += p;
}

// base is 30 for the foreground and 40 for the background.
void add_color(std::string& params, const Color& c, int base) {
    switch (c.kind) {
        case Color::Kind::Reset:
            add_param(params, fmt::format("{}", base + 9));
            break;
        case Color::Kind::Indexed:
            if (c.index < 8)
                add_param(params, fmt::format("{}", base + c.index));
            else if (c.index < 16)
                add_param(params, fmt::format("{}", base + 60 + c.index - 8));
            else
                add_param(params, fmt::format("{};5;{}", base + 8, c.index));
            break;
        case Color::Kind::Rgb:
            add_param(params, fmt::format("{};2;{};{};{}", base + 8, c.r, c.g, c.b));
            break;
    }
}

// Appends the SGR sequence that takes the terminal from `pen` to the cell's
// look, and updates the pen. Switching an attribute off goes through a full
// reset, since 22 turns off bold and dim together.
void change_pen(Pen& pen, const Cell& cell, std::string& out) {
    std::string params;
    if (pen.modifiers & ~cell.modifiers) {
        params = "0";
        pen = Pen{};
    }
    for (std::size_t i = 0; i < std::size(SGR_ORDER); ++i)
        if ((cell.modifiers & SGR_ORDER[i]) && !(pen.modifiers & SGR_ORDER[i]))
            add_param(params, fmt::format("{}", i + 1));
    if (cell.fg != pen.fg) add_color(params, cell.fg, 30);
    if (cell.bg != pen.bg) add_color(params, cell.bg, 40);
    pen = Pen{cell.fg, cell.bg, cell.modifiers};
    if (!params.empty()) fmt::format_to(std::back_inserter(out), "\x1b[{}m", params);
}

}  // namespace

std::string sgr_for(const Cell& cell) {
    Pen pen;
    std::string out;
    change_pen(pen, cell, out);
    return out;
}

void append_diff(const Buffer& prev, const Buffer& next, std::string& out) {
    if (prev.area() != next.area()) panic("screen diff of buffers of different sizes");
    const Rect area = next.area();
    const std::vector<Cell>& before = prev.cells();
    const std::vector<Cell>& after = next.cells();
    Pen pen;
    // Where the terminal's cursor is; unknown until the first move.
    int cursor_x = -1, cursor_y = -1;
    for (std::uint16_t row = 0; row < area.height; ++row) {
        const std::size_t base = std::size_t{row} * area.width;
        for (std::uint16_t col = 0; col < area.width; ++col) {
            const Cell& cell = after[base + col];
            // The second half of a wide cluster is drawn with its first half.
            if (cell.symbol.empty() || cell == before[base + col]) continue;
            const int x = area.x + col, y = area.y + row;
            if (x != cursor_x || y != cursor_y) fmt::format_to(std::back_inserter(out), "\x1b[{};{}H", y + 1, x + 1);
            if (!pen.same_as(cell)) change_pen(pen, cell, out);
            out += cell.symbol;
            // Terminals do not all agree on the width of wide characters and
            // of clusters of several code points (emoji sequences, combining
            // marks), so after one the next write places the cursor again.
            const bool wide = col + 1 < area.width && after[base + col + 1].symbol.empty();
            const bool single = decode_utf8(cell.symbol).bytes == cell.symbol.size();
            cursor_x = wide || !single ? -1 : x + 1;
            cursor_y = y;
        }
    }
    if (!pen.is_default()) out += "\x1b[0m";
}

Buffer& Screen::begin(Rect area) {
    if (current_.area() != area)
        current_.resize(area);
    else
        current_.reset();
    return current_;
}

void Screen::finish(std::string& out) {
    if (!known_ || previous_.area() != current_.area()) {
        out += "\x1b[0m\x1b[2J";
        previous_.resize(current_.area());
        known_ = true;
    }
    append_diff(previous_, current_, out);
    std::swap(previous_, current_);
}

}  // namespace kx::term
