// Splitting a rectangle into rows or columns by lengths and ratios.
//
// Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "term/buffer.h"

namespace kx::term {

struct Constraint {
    enum class Kind : std::uint8_t {
        Length,  // exactly `a` cells
        Min,     // at least `a` cells; takes what the others leave
        Ratio,   // a/b of the whole length
    };
    Kind kind = Kind::Length;
    std::uint32_t a = 0;
    std::uint32_t b = 1;

    static constexpr Constraint length(std::uint32_t n) { return {Kind::Length, n, 1}; }
    static constexpr Constraint min(std::uint32_t n) { return {Kind::Min, n, 1}; }
    static constexpr Constraint ratio(std::uint32_t num, std::uint32_t den) {
        return {Kind::Ratio, num, den};
    }
};

enum class Direction : std::uint8_t { Vertical, Horizontal };

// One rectangle per constraint, in order, next to each other along the
// direction and as wide as `area` across it.
//
// Lengths are fixed; a ratio a/b gets floor(length * a / b) (b = 0 counts as
// 0). Space left over goes to the Min parts (shared evenly, earlier parts
// taking a remainder row first); without a Min part it goes one row at a
// time to the ratio parts, first to last, so n equal ratios differ by at
// most one row and the earlier ones are the larger. When the parts ask for
// more than there is, Min parts shrink first (never below their minimum),
// then later parts are cut, so the rectangles never leave `area`.
std::vector<Rect> split(Rect area, Direction direction, std::span<const Constraint> constraints);

}  // namespace kx::term
