/*
 * Implements the rectangle arithmetic, style patching and cell grid declared in buffer.h. Cells
 * are stored row by row, and index() turns absolute coordinates into an offset from the area's
 * top-left corner. set_string and set_line both go through draw, which splits text into clusters,
 * expands tabs against a fixed origin column and hands each visible cluster to put. Only put
 * writes symbols, and it keeps every wide cluster paired with its empty second cell.
 */
#include "term/buffer.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/error.h"
#include "term/utf8.h"
#include "term/width.h"

namespace kx::term {

namespace {

// Tab stops fall on every eighth column counted from the origin given to draw, not from the
// buffer's edge.
constexpr std::uint16_t TAB_WIDTH = 8;

// Saturates instead of wrapping, so a limit such as x + SIZE_MAX becomes 65535 rather than a small
// column.
std::uint16_t clamp16(std::size_t v) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(v, UINT16_MAX));
}

}  // namespace

// The offsets are capped at the size so the origin never passes the far edge; {10, 2, 20,
// 4}.inner(1) is {11, 3, 18, 2}, while width 5 with margin 3 gives width 0.
Rect Rect::inner(std::uint16_t margin) const {
    const std::uint16_t dx = std::min(margin, width);
    const std::uint16_t dy = std::min(margin, height);
    const std::uint16_t w = width > 2 * margin ? static_cast<std::uint16_t>(width - 2 * margin) : 0;
    const std::uint16_t h = height > 2 * margin ? static_cast<std::uint16_t>(height - 2 * margin) : 0;
    return {static_cast<std::uint16_t>(x + dx), static_cast<std::uint16_t>(y + dy), w, h};
}

// With no overlap the result keeps the corner (l, t) but has zero size, so loops over it do
// nothing; {0, 0, 10, 10} with {5, 5, 10, 10} gives {5, 5, 5, 5}.
Rect Rect::intersection(const Rect& other) const {
    const std::uint16_t l = std::max(x, other.x);
    const std::uint16_t t = std::max(y, other.y);
    const std::uint16_t r = std::min(right(), other.right());
    const std::uint16_t b = std::min(bottom(), other.bottom());
    if (r <= l || b <= t) return {l, t, 0, 0};
    return {l, t, static_cast<std::uint16_t>(r - l), static_cast<std::uint16_t>(b - t)};
}

// Removal happens before addition, so a modifier listed in both sub and add ends up switched on.
void Cell::apply(const Style& style) {
    if (style.fg) fg = *style.fg;
    if (style.bg) bg = *style.bg;
    modifiers = static_cast<Modifiers>((modifiers & ~style.sub) | style.add);
}

Buffer::Buffer(Rect area) : area_(area), cells_(area.area()) {}

void Buffer::resize(Rect area) {
    area_ = area;
    cells_.assign(area.area(), Cell{});
}

void Buffer::reset() {
    for (Cell& c : cells_) {
        c.symbol.assign(1, ' ');
        c.fg = color::RESET;
        c.bg = color::RESET;
        c.modifiers = modifier::NONE;
    }
}

const Cell& Buffer::at(std::uint16_t x, std::uint16_t y) const {
    if (!area_.contains(x, y))
        panic(fmt::format("cell ({}, {}) outside the buffer {}x{}+{}+{}", x, y, area_.width, area_.height,
                          area_.x, area_.y));
    return cells_[index(x, y)];
}

Cell& Buffer::at(std::uint16_t x, std::uint16_t y) {
    return const_cast<Cell&>(static_cast<const Buffer&>(*this).at(x, y));
}

void Buffer::set_style(Rect area, const Style& style) {
    const Rect r = area.intersection(area_);
    for (std::uint16_t y = r.y; y < r.bottom(); ++y)
        for (std::uint16_t x = r.x; x < r.right(); ++x) cells_[index(x, y)].apply(style);
}

// Precondition: (x, y), and for width 2 also (x + 1, y), lie inside the area; draw ensures this by
// capping its limit at the right edge.
void Buffer::put(std::uint16_t x, std::uint16_t y, std::string_view symbol, int width,
                 const Style& style) {
    const std::size_t i = index(x, y);
    // Cutting into the second half of a wide cluster blanks its first half.
    if (cells_[i].symbol.empty() && x > area_.x) cells_[i - 1].symbol.assign(1, ' ');
    cells_[i].symbol.assign(symbol);
    cells_[i].apply(style);
    if (width == 2) {
        cells_[i + 1].symbol.clear();
        cells_[i + 1].apply(style);
    }
    // A second half left behind by an overwritten wide cluster is blanked.
    const std::uint16_t after = static_cast<std::uint16_t>(x + width);
    // after is one past the new cluster; an empty symbol there means its first half was just
    // overwritten.
    if (after < area_.right() && cells_[index(after, y)].symbol.empty())
        cells_[index(after, y)].symbol.assign(1, ' ');
}

// Returns x unchanged when row y is outside the area. Columns left of the area still advance col
// but are not written, so text starting off the left edge is clipped, not shifted.
std::uint16_t Buffer::draw(std::uint16_t x, std::uint16_t y, std::uint16_t origin, std::string_view text,
                           const Style& style, std::uint16_t limit) {
    std::uint16_t col = x;
    if (y < area_.y || y >= area_.bottom()) return col;
    limit = std::min(limit, area_.right());
    while (!text.empty() && col < limit) {
        const Cluster c = next_cluster(text);
        const std::string_view bytes = text.substr(0, c.bytes);
        text.remove_prefix(c.bytes);
        if (c.control) {
            if (bytes != "\t") continue;
            // With origin 2 and col 5, (3 / 8 + 1) * 8 = 8, so the tab fills columns 5 to 9 and
            // stops at 10; from col 10 it runs to 18.
            const std::uint16_t stop =
                clamp16(origin + (std::size_t{static_cast<std::uint16_t>(col - origin)} / TAB_WIDTH + 1) * TAB_WIDTH);
            for (; col < stop && col < limit; ++col)
                if (col >= area_.x) put(col, y, " ", 1, style);
            continue;
        }
        if (c.width == 0) continue;
        // A wide cluster that would cross the limit ends drawing, so no later narrow text fills
        // the one remaining column.
        if (col + c.width > limit) break;
        if (col >= area_.x) put(col, y, c.invalid ? REPLACEMENT_CHARACTER : bytes, c.width, style);
        col = static_cast<std::uint16_t>(col + c.width);
    }
    return col;
}

std::uint16_t Buffer::set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style,
                                 std::size_t max_width) {
    return draw(x, y, x, text, style, clamp16(x + std::min<std::size_t>(max_width, UINT16_MAX)));
}

// origin stays x for every span, so tabs line up with the start of the line rather than the start
// of each span.
std::uint16_t Buffer::set_line(std::uint16_t x, std::uint16_t y, const Line& line, std::size_t max_width) {
    const std::uint16_t limit = clamp16(x + std::min<std::size_t>(max_width, UINT16_MAX));
    std::uint16_t col = x;
    for (const Span& span : line.spans) {
        if (col >= limit) break;
        col = draw(col, y, x, span.content, span.style, limit);
    }
    return col;
}

std::vector<std::string> Buffer::lines() const {
    std::vector<std::string> out;
    out.reserve(area_.height);
    for (std::uint16_t row = 0; row < area_.height; ++row) {
        std::string line;
        for (std::uint16_t col = 0; col < area_.width; ++col)
            line += cells_[std::size_t{row} * area_.width + col].symbol;
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace kx::term
