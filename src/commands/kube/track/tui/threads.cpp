#include "commands/kube/track/tui/threads.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/error.h"

namespace kx::kube::track::tui {

namespace {
// A sleeping thread notices a quit within this long, so detached threads end
// soon after the interface instead of lingering until their next wake-up.
constexpr std::chrono::milliseconds SLEEP_SLICE{100};
}  // namespace

void spawn_detached(std::function<void()> body) {
    try {
        std::thread([body = std::move(body)] {
            try {
                body();
            } catch (const std::exception&) {
                // Ends this thread only; nothing may be printed over the screen.
            }
        }).detach();
    } catch (const std::system_error&) {
        panic("failed to spawn thread");
    }
}

bool sleep_while_running(const std::atomic<bool>& running, std::chrono::milliseconds period) {
    const auto deadline = std::chrono::steady_clock::now() + period;
    while (running.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, SLEEP_SLICE));
    }
    return running.load();
}

}  // namespace kx::kube::track::tui
