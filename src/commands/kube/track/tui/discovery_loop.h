// Turning discovered pods into log streams: the common step, the periodic
// re-discovery thread and the one-shot discovery of an added pattern.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "commands/kube/track/discovery.h"
#include "commands/kube/track/tui/shared.h"
#include "commands/kube/track/tui/traits.h"

namespace kx::kube::track::tui {

inline constexpr std::chrono::milliseconds REDISCOVERY_PERIOD{5000};

// For each pod in order whose key is neither dismissed nor already streaming:
// marks it streaming, starts its stream with a new `alive` flag and announces
// it with `PodAdded` (a failed send is ignored). The two key sets are locked
// one after the other, never together. Any thread.
void try_spawn_pods(const SharedState& shared, std::vector<PodInfo> pods, const LogStreamSpawner& spawner);

// Starts the detached re-discovery thread and returns at once: every
// `period`, while `running` holds, it lists the pods for the current
// patterns, marks the streaming pods the listing left out in `unlisted_keys`
// (exactly those) and hands the pods to `try_spawn_pods`. Listing errors are
// dropped (the screen belongs to the interface); the next round tries again.
void start_poll_loop(std::shared_ptr<SharedState> shared, std::shared_ptr<const PodDiscovery> discovery,
                     std::shared_ptr<const LogStreamSpawner> spawner,
                     std::chrono::milliseconds period = REDISCOVERY_PERIOD);

// Starts a detached thread that lists the pods for `regex` alone once and
// hands them to `try_spawn_pods`; an error is dropped. Returns at once.
void start_pattern_discovery(std::shared_ptr<SharedState> shared, std::shared_ptr<const PodDiscovery> discovery,
                             std::shared_ptr<const LogStreamSpawner> spawner, PodPattern regex);

}  // namespace kx::kube::track::tui
