// The cell buffer a frame is drawn into, one cell per terminal column.
//
// A cell holds one grapheme cluster and its colours and attributes. A wide
// cluster (2 columns) lives in its first cell; the cell after it holds the
// empty symbol and is never written to the terminal on its own. Drawing
// keeps that pairing intact: overwriting either half of a wide cluster
// blanks the other half. Control characters never reach a cell, so drawing
// any text cannot move the cursor or change terminal state.
//
// All drawing is clipped to the buffer's area: writing outside it does
// nothing. A Buffer is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/style.h"
#include "term/text.h"

namespace kx::term {

struct Rect {
    std::uint16_t x = 0, y = 0, width = 0, height = 0;

    std::uint16_t left() const { return x; }
    std::uint16_t top() const { return y; }
    // One past the last column / row.
    std::uint16_t right() const { return static_cast<std::uint16_t>(x + width); }
    std::uint16_t bottom() const { return static_cast<std::uint16_t>(y + height); }
    std::size_t area() const { return std::size_t{width} * height; }
    bool empty() const { return width == 0 || height == 0; }
    bool contains(std::uint16_t col, std::uint16_t row) const {
        return col >= x && col < right() && row >= y && row < bottom();
    }
    // The rectangle shrunk by `margin` on every side (empty if too small).
    Rect inner(std::uint16_t margin) const;
    // The part of this rectangle inside `other`.
    Rect intersection(const Rect& other) const;

    bool operator==(const Rect&) const = default;
};

struct Cell {
    std::string symbol = " ";  // "" for the second half of a wide cluster
    Color fg = color::RESET;
    Color bg = color::RESET;
    Modifiers modifiers = modifier::NONE;

    // Applies a style patch: set colours replace ours, attributes are
    // switched on and off as it says.
    void apply(const Style& style);
    bool operator==(const Cell&) const = default;
};

class Buffer {
public:
    Buffer() = default;
    // A buffer of blank cells (a space in the default colours).
    explicit Buffer(Rect area);

    const Rect& area() const { return area_; }
    // Changes the area and blanks every cell.
    void resize(Rect area);
    // Blanks every cell.
    void reset();

    // The cell at (x, y). Both must lie inside area(); anything else is a
    // fault in the caller (kx::panic).
    const Cell& at(std::uint16_t x, std::uint16_t y) const;
    Cell& at(std::uint16_t x, std::uint16_t y);

    // Applies the style to every cell of `area` inside the buffer.
    void set_style(Rect area, const Style& style);

    // Draws `text` from (x, y) rightwards in `style`, at most `max_width`
    // columns and never past the buffer's right edge. A wide cluster that
    // would not fit is left out. A tab advances to the next multiple of 8
    // columns counted from `x`; other control characters are dropped;
    // invalid UTF-8 shows as U+FFFD. Returns the column after the last one
    // drawn.
    std::uint16_t set_string(std::uint16_t x, std::uint16_t y, std::string_view text,
                             const Style& style, std::size_t max_width = SIZE_MAX);

    // Draws each span of the line in its style, as set_string does, with tab
    // stops counted from `x`. Returns the column after the last one drawn.
    std::uint16_t set_line(std::uint16_t x, std::uint16_t y, const Line& line,
                           std::size_t max_width = SIZE_MAX);

    // The rows as text, wide clusters once, for tests and debugging.
    std::vector<std::string> lines() const;

    const std::vector<Cell>& cells() const { return cells_; }

private:
    std::size_t index(std::uint16_t x, std::uint16_t y) const {
        return std::size_t{static_cast<std::uint16_t>(y - area_.y)} * area_.width +
               static_cast<std::uint16_t>(x - area_.x);
    }
    // Puts one cluster of `width` columns at (x, y), repairing any wide
    // cluster it cuts in half.
    void put(std::uint16_t x, std::uint16_t y, std::string_view symbol, int width,
             const Style& style);
    std::uint16_t draw(std::uint16_t x, std::uint16_t y, std::uint16_t origin, std::string_view text,
                       const Style& style, std::uint16_t limit);

    Rect area_;
    std::vector<Cell> cells_;
};

// What a full-screen application draws into on each turn.
struct Frame {
    Buffer& buffer;
    Rect area() const { return buffer.area(); }
};

}  // namespace kx::term
