// Reading a pipe a piece at a time, for readers that act on data as it
// arrives rather than at the end.
#pragma once

#include <cstddef>

#include "platform/error.h"

namespace kx::pipe_read {

// Reads what is available from descriptor fd, at most `size` bytes, waiting
// for at least one byte. Returns the number read, 0 at the end of the input,
// or the operating system's error; interrupted reads are resumed. Any thread.
Result<std::size_t> read_some(int fd, char* buffer, std::size_t size);

}  // namespace kx::pipe_read
