// Widgets drawn into a Buffer: a bordered block with a title, a paragraph
// that cuts long lines instead of wrapping them, and a vertical scrollbar.
//
// Each widget draws only inside the rectangle it is given (clipped to the
// buffer) and leaves the other cells as they are. Widgets hold references
// or small values and are built anew for every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "term/buffer.h"
#include "term/style.h"
#include "term/text.h"

namespace kx::term {

using Borders = std::uint8_t;
namespace border {
inline constexpr Borders NONE = 0;
inline constexpr Borders TOP = 1 << 0;
inline constexpr Borders RIGHT = 1 << 1;
inline constexpr Borders BOTTOM = 1 << 2;
inline constexpr Borders LEFT = 1 << 3;
inline constexpr Borders ALL = TOP | RIGHT | BOTTOM | LEFT;
}  // namespace border

// Single-line borders "┌", "┐", "└", "┘", "│", "─", and an optional title
// drawn over the top border from its second column, cut before the corner.
struct Block {
    Borders borders = border::ALL;
    Style border_style;
    std::optional<Line> title;

    // The part of `area` left inside the borders.
    Rect inner(Rect area) const;
    void render(Rect area, Buffer& buf) const;
};

// Lines from the top of the area, one per row, each cut at the right edge;
// lines past the bottom are not looked at, so drawing costs only what fits.
// `style` is applied to the whole area first, the spans' styles over it.
struct Paragraph {
    const Text& text;
    Style style;

    void render(Rect area, Buffer& buf) const;
};

// A vertical scrollbar in the rightmost column of the area: start arrow in
// the first row, end arrow in the last, the track between with the thumb on
// it. All parts are drawn in `style`.
//
// content_length is the number of scroll positions, position the current
// one (0 .. content_length) and viewport_length the rows shown at once. The
// thumb takes track * viewport / (content + viewport) rows (at least 1) and
// moves from the top of the track at position 0 to its bottom at
// content_length. Nothing is drawn when the area has fewer than 3 rows.
struct Scrollbar {
    std::string track_symbol = "║";
    std::string thumb_symbol = "█";
    std::string begin_symbol = "▲";
    std::string end_symbol = "▼";
    Style style;

    std::size_t content_length = 0;
    std::size_t position = 0;
    std::size_t viewport_length = 0;

    void render(Rect area, Buffer& buf) const;
};

// Where the thumb lies on a track of `track` rows: first row and row count.
struct Thumb {
    std::size_t start = 0;
    std::size_t length = 0;
    bool operator==(const Thumb&) const = default;
};
Thumb scrollbar_thumb(std::size_t track, std::size_t content_length, std::size_t position,
                      std::size_t viewport_length);

}  // namespace kx::term
