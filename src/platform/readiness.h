// Waiting until one of several descriptors can be read, for a reader that
// must keep more than one pipe from filling up.
#pragma once

#include <array>
#include <cstddef>

namespace kx::readiness {

// Waits up to `timeout_ms` (-1: without limit) until at least one of the
// descriptors can be read or has reached its end; a negative descriptor is
// left out. Returns which ones can be read now; all false after the time-out
// or when waiting fails. Interrupted waits are resumed. Any thread.
template <std::size_t N>
std::array<bool, N> wait_readable(const std::array<int, N>& fds, int timeout_ms);

extern template std::array<bool, 1> wait_readable<1>(const std::array<int, 1>&, int);
extern template std::array<bool, 2> wait_readable<2>(const std::array<int, 2>&, int);

}  // namespace kx::readiness
