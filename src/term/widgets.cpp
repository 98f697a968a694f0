/*
 * Draws the three widgets into a Buffer and works out where a scrollbar's thumb sits. Each render
 * first clips its area to the buffer and returns when nothing is left, so later steps such as
 * right() - 1 never run on an empty area. Block::inner gives the area left inside the borders that
 * Block::render draws, which is where a Paragraph or other content belongs.
 */
#include "term/widgets.h"

#include <algorithm>

namespace kx::term {

// Each border takes one row or column, and a side already at zero is left alone so sizes never
// wrap; with all borders, an area at x 0, y 0, 10 by 5 becomes x 1, y 1, 8 by 3.
Rect Block::inner(Rect area) const {
    Rect r = area;
    if ((borders & border::LEFT) && r.width > 0) {
        ++r.x;
        --r.width;
    }
    if ((borders & border::RIGHT) && r.width > 0) --r.width;
    if ((borders & border::TOP) && r.height > 0) {
        ++r.y;
        --r.height;
    }
    if ((borders & border::BOTTOM) && r.height > 0) --r.height;
    return r;
}

void Block::render(Rect area, Buffer& buf) const {
    area = area.intersection(buf.area());
    if (area.empty()) return;
    const std::uint16_t last_col = static_cast<std::uint16_t>(area.right() - 1);
    const std::uint16_t last_row = static_cast<std::uint16_t>(area.bottom() - 1);
    const bool top = borders & border::TOP, bottom = borders & border::BOTTOM;
    const bool left = borders & border::LEFT, right = borders & border::RIGHT;

    // The title goes on the top row from the second column, up to the
    // corner; the border is drawn only around it so the title keeps its
    // own look rather than the border's.
    std::uint16_t title_from = area.x, title_to = area.x;
    if (title && top) {
        // A right border keeps the title off the corner: in a 10-column area at x 0, a title 12
        // wide gets columns 1 to 8, and the corners keep 0 and 9.
        title_from = static_cast<std::uint16_t>(std::min<int>(area.x + 1, area.right()));
        const std::uint16_t limit = right ? last_col : area.right();
        if (title_from < limit) {
            const std::size_t w = std::min<std::size_t>(title->width(), limit - title_from);
            title_to = static_cast<std::uint16_t>(title_from + w);
        }
    }

    if (top)
        for (std::uint16_t x = area.x; x < area.right(); ++x)
            if (x < title_from || x >= title_to) buf.set_string(x, area.y, "─", border_style);
    if (bottom)
        for (std::uint16_t x = area.x; x < area.right(); ++x) buf.set_string(x, last_row, "─", border_style);
    if (left)
        for (std::uint16_t y = area.y; y < area.bottom(); ++y) buf.set_string(area.x, y, "│", border_style);
    if (right)
        for (std::uint16_t y = area.y; y < area.bottom(); ++y) buf.set_string(last_col, y, "│", border_style);
    // Corners go after the straight runs so they overwrite the line characters on the same cells.
    if (top && left) buf.set_string(area.x, area.y, "┌", border_style);
    if (top && right) buf.set_string(last_col, area.y, "┐", border_style);
    if (bottom && left) buf.set_string(area.x, last_row, "└", border_style);
    if (bottom && right) buf.set_string(last_col, last_row, "┘", border_style);

    if (title_to > title_from) buf.set_line(title_from, area.y, *title, title_to - title_from);
}

void Paragraph::render(Rect area, Buffer& buf) const {
    area = area.intersection(buf.area());
    if (area.empty()) return;
    // A default Style is skipped, so the cells keep the style they already have.
    if (style != Style{}) buf.set_style(area, style);
    const std::size_t rows = std::min<std::size_t>(text.lines.size(), area.height);
    for (std::size_t i = 0; i < rows; ++i)
        buf.set_line(area.x, static_cast<std::uint16_t>(area.y + i), text.lines[i], area.width);
}

Thumb scrollbar_thumb(std::size_t track, std::size_t content_length, std::size_t position,
                      std::size_t viewport_length) {
    // An empty track gets a zero-length thumb, and with nothing to scroll the thumb fills the
    // whole track.
    if (track == 0) return {};
    if (content_length == 0) return {0, track};
    const std::size_t total = content_length + viewport_length;
    // Both divisions add half the divisor to round to nearest: track 10, content 30, viewport 10
    // gives length (100 + 20) / 40 = 3; position 15 gives start (7 * 15 + 15) / 30 = 4, and
    // position 30 gives 7, so the thumb ends on the track's last row.
    std::size_t length = (track * viewport_length + total / 2) / total;
    length = std::clamp<std::size_t>(length, 1, track);
    const std::size_t free = track - length;
    const std::size_t pos = std::min(position, content_length);
    return {(free * pos + content_length / 2) / content_length, length};
}

void Scrollbar::render(Rect area, Buffer& buf) const {
    area = area.intersection(buf.area());
    // The first and last rows hold the arrows, so fewer than 3 rows leave no track.
    if (area.width == 0 || area.height < 3) return;
    const std::uint16_t col = static_cast<std::uint16_t>(area.right() - 1);
    const std::size_t track = area.height - 2u;
    const Thumb thumb = scrollbar_thumb(track, content_length, position, viewport_length);
    buf.set_string(col, area.y, begin_symbol, style, 1);
    for (std::size_t i = 0; i < track; ++i) {
        const bool on_thumb = i >= thumb.start && i < thumb.start + thumb.length;
        buf.set_string(col, static_cast<std::uint16_t>(area.y + 1 + i), on_thumb ? thumb_symbol : track_symbol,
                       style, 1);
    }
    buf.set_string(col, static_cast<std::uint16_t>(area.bottom() - 1), end_symbol, style, 1);
}

}  // namespace kx::term
