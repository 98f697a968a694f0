/*
 * Connects the pure Screen and InputDecoder to file descriptors: Terminal::flush writes a finished
 * frame's diff, and EventReader::next waits for input, feeds it to the decoder with steady-clock
 * times and hands out the decoded events one per call.
 */
#include "term/terminal.h"

#include <algorithm>
#include <chrono>

namespace kx::term {

namespace {

std::uint64_t now_ms() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

Status Terminal::flush() {
    bytes_.clear();
    screen_.finish(bytes_);
    if (bytes_.empty()) return {};
    Status written = tty::write_all(out_fd_, bytes_);
    // Part of the frame may be on the screen and part not.
    if (!written) screen_.invalidate();
    return written;
}

Result<std::optional<Event>> EventReader::next(int timeout_ms) {
    // One read can decode into several events, so they are handed out from ready_ before any new
    // read.
    if (taken_ < ready_.size()) return ready_[taken_++];
    ready_.clear();
    taken_ = 0;
    const std::uint64_t end = now_ms() + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
    for (;;) {
        const std::uint64_t now = now_ms();
        decoder_.tick(now, ready_);
        if (!ready_.empty()) return ready_[taken_++];

        int wait = timeout_ms < 0 ? -1 : static_cast<int>(end > now ? end - now : 0);
        if (const auto deadline = decoder_.deadline()) {
            const int until = static_cast<int>(*deadline > now ? *deadline - now : 0);
            // The wait is cut to the decoder's deadline so that a lone Esc resolves on time: with
            // 100 ms left and pending bytes due in 30 ms it waits 30; it stays -1 only for a
            // negative timeout with nothing pending.
            wait = wait < 0 ? until : std::min(wait, until);
        }
        Result<bool> readable = tty::wait_readable(in_fd_, wait);
        if (!readable) return fail(std::move(readable.error()));
        if (*readable) {
            char buf[4096];
            Result<std::size_t> n = tty::read_some(in_fd_, buf, sizeof buf);
            if (!n) return fail(std::move(n.error()));
            if (*n == 0) return fail("terminal input closed");
            decoder_.feed(std::string_view(buf, *n), now_ms(), ready_);
            if (!ready_.empty()) return ready_[taken_++];
        } else if (timeout_ms >= 0 && now_ms() >= end) {
            // Time is up with no input; a last tick may still resolve pending bytes before nothing
            // is returned.
            decoder_.tick(now_ms(), ready_);
            if (!ready_.empty()) return ready_[taken_++];
            return std::optional<Event>{};
        }
    }
}

}  // namespace kx::term
