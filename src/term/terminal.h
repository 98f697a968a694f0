// A full-screen terminal to draw frames on and to read events from.
//
// Terminal and EventReader do the I/O around the pure Screen and
// InputDecoder. Neither changes terminal modes: a tty::Session does that.
// Each is used by one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/tty.h"
#include "term/buffer.h"
#include "term/input.h"
#include "term/screen.h"

namespace kx::term {

class Terminal {
public:
    // Draws on out_fd (not owned).
    explicit Terminal(int out_fd) : out_fd_(out_fd) {}

    // The current window size.
    Result<tty::Size> size() const { return tty::size(out_fd_); }

    // Reads the window size, gives `render` a blank frame of that size, and
    // writes what changed since the previous draw. Fails when the size
    // cannot be read or the write fails (the next draw then redraws all).
    template <class Render>
    Status draw(Render&& render) {
        Result<tty::Size> sz = size();
        if (!sz) return fail(std::move(sz.error()));
        Frame frame{screen_.begin(Rect{0, 0, sz->columns, sz->rows})};
        std::forward<Render>(render)(frame);
        return flush();
    }

    // Makes the next draw redraw everything.
    void invalidate() { screen_.invalidate(); }

private:
    Status flush();
    int out_fd_;
    Screen screen_;
    std::string bytes_;
};

class EventReader {
public:
    // Reads from in_fd (not owned).
    explicit EventReader(int in_fd) : in_fd_(in_fd) {}

    // The next event, waiting up to timeout_ms for it (an Esc still waiting
    // for the rest of a sequence shortens the wait). Returns nothing when
    // no event came in time. Fails when reading fails or the input is
    // closed ("terminal input closed").
    Result<std::optional<Event>> next(int timeout_ms);

private:
    int in_fd_;
    InputDecoder decoder_;
    std::vector<Event> ready_;
    std::size_t taken_ = 0;
};

}  // namespace kx::term
