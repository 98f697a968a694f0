/*
 * Runs a PickerState against the real terminal. run_picker opens a tty session with raw input, the
 * cursor hidden and no alternate screen. drive then reads standard input through an InputDecoder,
 * passes each key event to the state, and has BlockWriter repaint the rendered lines in place on
 * standard error. Screen size is checked at least every RESIZE_POLL_MS, so a resize redraws even
 * when no key arrives. However the loop ends, the picker is drawn once more in its final form and
 * the session is ended before any error is reported.
 */
#include "utils/picker.h"

#include <chrono>

#include <fmt/format.h>

#include "platform/terminal.h"
#include "platform/tty.h"
#include "term/input.h"

namespace kx::picker {

namespace {

// Keys are read from descriptor 0 and drawing goes to descriptor 2. RESIZE_POLL_MS is the longest
// wait for input, which bounds how late a resize is noticed.
constexpr int IN_FD = 0;
constexpr int OUT_FD = 2;
constexpr int RESIZE_POLL_MS = 250;

// Milliseconds of the steady clock; the decoder's deadline and the times given to feed and tick
// all use this one base.
std::uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Asks the output descriptor first, then the input. A size with zero columns or rows counts as
// unknown, and {0, 0} is returned when neither descriptor gives one.
tty::Size screen_size() {
    for (int fd : {OUT_FD, IN_FD}) {
        auto size = tty::size(fd);
        if (size && size->columns > 0 && size->rows > 0) return *size;
    }
    return {0, 0};
}

// Redraws the picker's block in place. The cursor is left at the end of the
// block's last line, so the next redraw goes up that many lines less one.
class BlockWriter {
public:
    // Example: after a 4-line draw drawn_ is 4, so the next draw returns to column 0, moves up 3
    // lines to the block's first line, clears to the end of the screen and writes the new lines
    // joined by CRLF. A final draw ends with CRLF and resets drawn_ to 0, so nothing later moves
    // back into it.
    Status draw(const std::vector<std::string>& lines, bool final) {
        std::string bytes = "\r";
        if (drawn_ > 1) bytes += fmt::format("\x1b[{}A", drawn_ - 1);
        bytes += "\x1b[J";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) bytes += "\r\n";
            bytes += lines[i];
        }
        if (final) bytes += "\r\n";
        drawn_ = final ? 0 : lines.size();
        return tty::write_all(OUT_FD, bytes);
    }

private:
    std::size_t drawn_ = 0;
};

// Example: 80 columns give 79; an unknown size gives 0 columns, which PickerState::render takes as
// no cut, and 0 rows become a 1000-row limit.
std::vector<std::string> render(const PickerState& state, bool color, tty::Size size) {
    // One column spare: a line that fills the last column may wrap on some terminals.
    int cols = size.columns > 1 ? size.columns - 1 : 0;
    int rows = size.rows > 0 ? size.rows : 1000;
    return state.render(color, cols, rows);
}

// Reads keys into `state` until it is answered or given up; draws as it goes.
Status drive(PickerState& state, BlockWriter& writer, bool color) {
    term::InputDecoder decoder;
    std::vector<term::Event> events;
    tty::Size size = screen_size();
    bool dirty = true;
    char buf[256];
    while (state.outcome() == Outcome::Pending) {
        if (tty::Size now = screen_size(); now != size) {
            size = now;
            dirty = true;
        }
        if (dirty) {
            if (auto s = writer.draw(render(state, color, size), false); !s) return s;
            dirty = false;
        }
        // Normally waits up to 250 ms. While the decoder holds input with a deadline, it waits
        // only until that deadline (for example 30 ms), or not at all once the deadline has
        // passed, so tick() settles the held input on time.
        int timeout = RESIZE_POLL_MS;
        if (auto deadline = decoder.deadline()) {
            std::uint64_t now = now_ms();
            timeout = *deadline > now ? static_cast<int>(std::min<std::uint64_t>(*deadline - now, RESIZE_POLL_MS)) : 0;
        }
        auto ready = tty::wait_readable(IN_FD, timeout);
        if (!ready) return fail(std::move(ready.error()));
        events.clear();
        if (*ready) {
            auto n = tty::read_some(IN_FD, buf, sizeof buf);
            if (!n) return fail(std::move(n.error()));
            // A zero-byte read is end of input; without this check the loop would keep waking on a
            // readable descriptor that never yields a key.
            if (*n == 0) return fail("Input ended before an answer");
            decoder.feed(std::string_view(buf, *n), now_ms(), events);
        } else {
            decoder.tick(now_ms(), events);
        }
        for (const auto& event : events) {
            if (const auto* key = std::get_if<term::KeyEvent>(&event)) {
                state.on_key(*key);
                dirty = true;
                // Keys after the one that decided the outcome in the same read are dropped; on_key
                // would ignore them anyway.
                if (state.outcome() != Outcome::Pending) break;
            }
        }
    }
    return {};
}

}  // namespace

Result<std::vector<std::string>> run_picker(const std::vector<std::string>& options, const PickerConfig& config) {
    const bool color = !env::is_set("NO_COLOR");
    auto session = tty::Session::begin(IN_FD, OUT_FD, {.alternate_screen = false, .hide_cursor = true, .mouse = false});
    if (!session) return fail(std::move(session.error()));

    PickerState state(options, config);
    BlockWriter writer;
    Status driven = drive(state, writer, color);
    // Whatever happened, the prompt line stays with the answer or "<canceled>".
    if (state.outcome() == Outcome::Pending) state.on_key({term::KeyCode::Esc});
    (void)writer.draw(render(state, color, screen_size()), true);
    Status ended = session->end();

    // Error order: a driving error first, then a cancel or interrupt, then a failure to end the
    // session. Only a clean answered run returns the answer.
    if (!driven) return fail(std::move(driven.error()));
    switch (state.outcome()) {
        case Outcome::Canceled: return fail("Operation was canceled by the user");
        case Outcome::Interrupted: return fail("Operation was interrupted by the user");
        default: break;
    }
    if (!ended) return fail(std::move(ended.error()));
    return state.answer();
}

Result<std::string> select_with_picker(const std::vector<std::string>& candidates) {
    auto chosen = run_picker(candidates, single_choice_config()).context("Failed to select package");
    if (!chosen) return fail(std::move(chosen.error()));
    // An answered single-choice picker holds exactly one name, because Enter answers only when an
    // option is shown.
    return std::move(chosen->front());
}

Result<std::vector<std::string>> select_many_with_picker(const std::vector<std::string>& candidates) {
    return run_picker(candidates, multi_choice_config()).context("Failed to select packages");
}

}  // namespace kx::picker
