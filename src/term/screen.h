// Keeping the previous frame and writing only what changed.
//
// Pure: the bytes are returned in a string; writing them is the caller's
// (or Terminal's) job.
#pragma once

#include <string>

#include "term/buffer.h"

namespace kx::term {

// Appends to `out` the bytes that turn a screen showing `prev` into one
// showing `next`; both must have the same area. Changed cells are written
// left to right, top to bottom, with a cursor move ("\x1b[row;colH",
// 1-based) only where the cursor is not already in place (after a wide
// cluster or one of several code points it always moves, as terminals
// disagree on their widths) and an SGR
// sequence only where the style differs from the last one written. The
// terminal is assumed to start in the default style; if anything else was
// written, the bytes end with "\x1b[0m". Nothing is appended when the
// buffers are equal.
void append_diff(const Buffer& prev, const Buffer& next, std::string& out);

// The SGR sequence that sets exactly this cell's colours and attributes
// starting from the default style ("" for the default style itself).
std::string sgr_for(const Cell& cell);

class Screen {
public:
    // Starts a frame over `area` and returns its blank buffer to draw in.
    Buffer& begin(Rect area);

    // Appends the bytes that show the frame drawn since begin() and keeps
    // it as the previous frame. The first frame, a frame whose area
    // differs from the previous one and the frame after invalidate() start
    // with "\x1b[0m\x1b[2J" and are compared against a blank screen.
    void finish(std::string& out);

    // Forgets what the terminal shows, e.g. after someone else wrote on it.
    void invalidate() { known_ = false; }

private:
    Buffer previous_;
    Buffer current_;
    bool known_ = false;
};

}  // namespace kx::term
