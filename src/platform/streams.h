// Writing to a descriptor: the one write loop, and raw output to the
// standard streams telling a closed reader from a failure.
#pragma once

#include <string_view>

#include "platform/error.h"

namespace kx::streams {

// Writes every byte of `data` to descriptor fd, resuming after interrupts
// and short writes. Returns 0 once all is written, or the errno of the write
// that failed. Allocates nothing and makes only async-signal-safe calls, so
// a signal handler may use it.
int write_raw(int fd, std::string_view data) noexcept;

// write_raw as a result: true once all is written, false when the reading
// end has gone away (EPIPE: a pager or `head` that quit, which callers treat
// as a quiet end), or the operating system's error for any other failure.
// Safe from any thread; concurrent writers may interleave between calls.
Result<bool> write_all(int fd, std::string_view data);

}  // namespace kx::streams
