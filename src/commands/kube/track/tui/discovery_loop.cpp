/*
 * Turns listings of pods into started log streams. try_spawn_pods is the common gate. It skips
 * dismissed keys and claims a key in streaming_keys before starting its stream. A pod found by
 * both the periodic loop and a one-shot pattern discovery therefore gets one stream. Only the
 * periodic loop, which lists every pattern, refreshes unlisted_keys, and it does so before
 * spawning.
 */
#include "commands/kube/track/tui/discovery_loop.h"

#include <unordered_set>

#include "commands/kube/track/tui/threads.h"

namespace kx::kube::track::tui {

void try_spawn_pods(const SharedState& shared, std::vector<PodInfo> pods, const LogStreamSpawner& spawner) {
    for (auto& pod : pods) {
        const std::string key = pod_key(pod);
        if (shared.dismissed_keys->contains(key)) continue;
        // A key already streaming is left alone; claiming it before the spawn makes a later
        // discovery of the same pod skip it.
        if (!shared.streaming_keys->insert(key)) continue;
        // The same flag goes to the stream through spawn_opts and to the pane through PodAdded, so
        // closing the pane reaches the stream.
        AliveFlag alive = make_alive_flag();
        spawner.spawn(pod, spawn_opts(shared, alive));
        (void)shared.sender.send(PodAdded{std::move(pod), std::move(alive)});
    }
}

namespace {

// Marks the streaming pods a full listing left out, and only those: their
// streams start no client again.
void note_listing(const SharedState& shared, const std::vector<PodInfo>& pods) {
    // Starts from every streaming key and removes the listed ones. Example: streaming {a, b} and
    // listing {b, c} leaves {a}.
    std::unordered_set<std::string> unlisted = shared.streaming_keys->snapshot();
    for (const auto& pod : pods) unlisted.erase(pod_key(pod));
    shared.unlisted_keys->replace(std::move(unlisted));
}

}  // namespace

void start_poll_loop(std::shared_ptr<SharedState> shared, std::shared_ptr<const PodDiscovery> discovery,
                     std::shared_ptr<const LogStreamSpawner> spawner, std::chrono::milliseconds period) {
    spawn_detached([shared = std::move(shared), discovery = std::move(discovery), spawner = std::move(spawner),
                    period] {
        while (shared->running->load()) {
            // Sleeps before each listing; a stop during the sleep ends the thread without listing
            // again.
            if (!sleep_while_running(*shared->running, period)) return;
            auto pods = discovery->find_matching_pods(shared->clone_regexes());
            // A failed listing changes neither unlisted_keys nor the streams.
            if (!pods) continue;
            note_listing(*shared, *pods);
            try_spawn_pods(*shared, std::move(*pods), *spawner);
        }
    });
}

void start_pattern_discovery(std::shared_ptr<SharedState> shared, std::shared_ptr<const PodDiscovery> discovery,
                             std::shared_ptr<const LogStreamSpawner> spawner, PodPattern regex) {
    spawn_detached([shared = std::move(shared), discovery = std::move(discovery), spawner = std::move(spawner),
                    regex = std::move(regex)] {
        // Lists the new pattern alone and leaves unlisted_keys untouched, since this listing does
        // not cover the pods of the other patterns.
        auto pods = discovery->find_matching_pods(PodPatterns{regex});
        if (pods) try_spawn_pods(*shared, std::move(*pods), *spawner);
    });
}

}  // namespace kx::kube::track::tui
