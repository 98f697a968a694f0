// The tracker's colours.
#pragma once

#include <array>

#include "term/style.h"

namespace kx::kube::track::tui {

struct Theme {
    // Pane borders and scrollbars, handed out to panes in turn.
    std::array<term::Color, 8> pod_colors = {
        term::color::CYAN,        term::color::GREEN,        term::color::MAGENTA,
        term::color::YELLOW,      term::color::BLUE,         term::color::BRIGHT_CYAN,
        term::color::BRIGHT_GREEN, term::color::BRIGHT_MAGENTA,
    };
    // Pane titles, by pane position.
    std::array<term::Color, 8> accent_colors = {
        term::Color::rgb(0, 238, 255),   term::Color::rgb(0, 255, 136),   term::Color::rgb(255, 102, 255),
        term::Color::rgb(255, 238, 0),   term::Color::rgb(68, 170, 255),  term::Color::rgb(102, 255, 255),
        term::Color::rgb(102, 255, 153), term::Color::rgb(255, 153, 255),
    };
};

// Colours shared by every theme.
namespace palette {
inline constexpr term::Color SCROLLED_TITLE = term::Color::rgb(255, 204, 0);
inline constexpr term::Color HINT_BAR_BACKGROUND = term::Color::rgb(30, 30, 30);
inline constexpr term::Color UNSELECTED_SCROLLBAR = term::color::BRIGHT_BLACK;
inline constexpr term::Color HINT_TEXT = term::color::BRIGHT_WHITE;
}  // namespace palette

}  // namespace kx::kube::track::tui
