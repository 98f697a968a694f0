// Whether a progress display has hidden the cursor of the terminal on
// standard error, for the code that ends the process on a signal: it must
// show the cursor again, and a signal handler can only read a flag and
// write bytes.
#pragma once

namespace kx::term_state {

// Called by the display after each draw on standard error. Any thread.
void note_cursor_hidden(bool hidden) noexcept;

// Async-signal-safe: if the cursor was noted hidden, writes "\x1b[?25h" to
// standard error and forgets the note. Meant for the signal path that ends
// the process.
void show_cursor_if_hidden() noexcept;

}  // namespace kx::term_state
