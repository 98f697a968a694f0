// A full-screen application: something that draws the whole screen into a
// frame each turn. The loop that owns the terminal calls render once per
// turn, on its own thread; render changes nothing in the application.
#pragma once

#include "term/buffer.h"

namespace kx::tui {

class TuiApp {
public:
    virtual ~TuiApp() = default;
    // Draws the whole screen into `frame` (its buffer starts blank).
    virtual void render(term::Frame& frame) const = 0;
};

}  // namespace kx::tui
