/*
 * Waits for input with poll, one entry per descriptor. Each attempt recomputes the time left from
 * a steady-clock deadline, so an interrupted poll resumes with only what remains. Any event on a
 * descriptor marks it ready.
 */
#include "platform/readiness.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace kx::readiness {

template <std::size_t N>
std::array<bool, N> wait_readable(const std::array<int, N>& fds, int timeout_ms) {
    std::array<pollfd, N> polled{};
    for (std::size_t i = 0; i < N; ++i) polled[i] = {fds[i], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::array<bool, N> ready{};
    for (;;) {
        int wait = timeout_ms;
        if (timeout_ms >= 0) {
            // Rounding up means 0.3 ms left still waits 1 ms instead of polling with 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const int n = ::poll(polled.data(), N, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ready;
        // POLLHUP and POLLERR count as ready too; poll leaves a negative descriptor's revents at
        // 0.
        for (std::size_t i = 0; i < N; ++i) ready[i] = polled[i].revents != 0;
        return ready;
    }
}

template std::array<bool, 1> wait_readable<1>(const std::array<int, 1>&, int);
template std::array<bool, 2> wait_readable<2>(const std::array<int, 2>&, int);

}  // namespace kx::readiness
