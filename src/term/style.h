// Colours and text attributes of a cell, and styles that patch them.
//
// Everything here is plain data, safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>

namespace kx::term {

struct Color {
    enum class Kind : std::uint8_t {
        Reset,    // the terminal's own default colour
        Indexed,  // palette entry `index`: 0-7 normal, 8-15 bright, 16-255 extended
        Rgb,      // 24-bit colour r, g, b
    };
    Kind kind = Kind::Reset;
    std::uint8_t index = 0;
    std::uint8_t r = 0, g = 0, b = 0;

    static constexpr Color reset() { return {}; }
    static constexpr Color indexed(std::uint8_t i) { return {Kind::Indexed, i, 0, 0, 0}; }
    static constexpr Color rgb(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_) {
        return {Kind::Rgb, 0, r_, g_, b_};
    }
    bool operator==(const Color&) const = default;
};

namespace color {
inline constexpr Color RESET = Color::reset();
inline constexpr Color BLACK = Color::indexed(0);
inline constexpr Color RED = Color::indexed(1);
inline constexpr Color GREEN = Color::indexed(2);
inline constexpr Color YELLOW = Color::indexed(3);
inline constexpr Color BLUE = Color::indexed(4);
inline constexpr Color MAGENTA = Color::indexed(5);
inline constexpr Color CYAN = Color::indexed(6);
inline constexpr Color WHITE = Color::indexed(7);
inline constexpr Color BRIGHT_BLACK = Color::indexed(8);
inline constexpr Color BRIGHT_RED = Color::indexed(9);
inline constexpr Color BRIGHT_GREEN = Color::indexed(10);
inline constexpr Color BRIGHT_YELLOW = Color::indexed(11);
inline constexpr Color BRIGHT_BLUE = Color::indexed(12);
inline constexpr Color BRIGHT_MAGENTA = Color::indexed(13);
inline constexpr Color BRIGHT_CYAN = Color::indexed(14);
inline constexpr Color BRIGHT_WHITE = Color::indexed(15);
}  // namespace color

// Text attributes as bits, combined with |.
using Modifiers = std::uint16_t;
namespace modifier {
inline constexpr Modifiers NONE = 0;
inline constexpr Modifiers BOLD = 1 << 0;
inline constexpr Modifiers DIM = 1 << 1;
inline constexpr Modifiers ITALIC = 1 << 2;
inline constexpr Modifiers UNDERLINED = 1 << 3;
inline constexpr Modifiers SLOW_BLINK = 1 << 4;
inline constexpr Modifiers RAPID_BLINK = 1 << 5;
inline constexpr Modifiers REVERSED = 1 << 6;
inline constexpr Modifiers HIDDEN = 1 << 7;
inline constexpr Modifiers CROSSED_OUT = 1 << 8;
}  // namespace modifier

// A change to apply over whatever is already there: an unset colour keeps
// the colour below, `add` switches attributes on, `sub` switches them off.
struct Style {
    std::optional<Color> fg;
    std::optional<Color> bg;
    Modifiers add = modifier::NONE;
    Modifiers sub = modifier::NONE;

    constexpr Style with_fg(Color c) const { Style s = *this; s.fg = c; return s; }
    constexpr Style with_bg(Color c) const { Style s = *this; s.bg = c; return s; }
    constexpr Style with(Modifiers m) const {
        Style s = *this;
        s.add |= m;
        s.sub &= static_cast<Modifiers>(~m);
        return s;
    }
    constexpr Style without(Modifiers m) const {
        Style s = *this;
        s.sub |= m;
        s.add &= static_cast<Modifiers>(~m);
        return s;
    }
    constexpr Style bold() const { return with(modifier::BOLD); }
    constexpr Style dim() const { return with(modifier::DIM); }

    // This style with `over` applied on top of it.
    constexpr Style patch(const Style& over) const {
        Style s = *this;
        if (over.fg) s.fg = over.fg;
        if (over.bg) s.bg = over.bg;
        s.add = static_cast<Modifiers>((s.add & ~over.sub) | over.add);
        s.sub = static_cast<Modifiers>((s.sub & ~over.add) | over.sub);
        return s;
    }
    bool operator==(const Style&) const = default;
};

}  // namespace kx::term
