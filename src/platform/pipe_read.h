// Reading a descriptor a piece at a time: the one read loop, for readers
// that act on data as it arrives rather than at the end.
#pragma once

#include <poll.h>

#include <cstddef>
#include <string>

#include "platform/error.h"

namespace kx::pipe_read {

// What one read gave: `count` bytes (0 at the end of the input), or the
// errno of the read that failed in `error` (0 when none did).
struct RawRead {
    std::size_t count = 0;
    int error = 0;
};

// Reads what is available from descriptor fd, at most `size` bytes, waiting
// for at least one byte; interrupted reads are resumed. Allocates nothing.
// Any thread.
RawRead read_raw(int fd, char* buffer, std::size_t size) noexcept;

// read_raw as a result: the number read, 0 at the end of the input, or the
// operating system's error. Any thread.
Result<std::size_t> read_some(int fd, char* buffer, std::size_t size);

// After poll(): reads once from each of the `count` descriptors it marked,
// appending to the matching buffer. A descriptor at its end, or whose read
// failed, is set to -1 in `fds` (its owner still closes it). Any thread.
void read_ready(pollfd* fds, std::string* const* buffers, int count);

}  // namespace kx::pipe_read
