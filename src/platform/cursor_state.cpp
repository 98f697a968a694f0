/*
 * Keeps one process-wide atomic flag. Any thread may set it. Because the exchange both reads and
 * clears it, the show sequence is written once per hide noted.
 */
#include "platform/cursor_state.h"

#include <unistd.h>

#include <atomic>

namespace kx::term_state {

namespace {

std::atomic<bool> cursor_hidden{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

}  // namespace

void note_cursor_hidden(bool hidden) noexcept { cursor_hidden.store(hidden); }

void show_cursor_if_hidden() noexcept {
    if (!cursor_hidden.exchange(false)) return;
    constexpr char SHOW[] = "\x1b[?25h";
    // Neither a short write nor a failed write is retried or reported.
    [[maybe_unused]] const ssize_t n = ::write(2, SHOW, sizeof SHOW - 1);
}

}  // namespace kx::term_state
