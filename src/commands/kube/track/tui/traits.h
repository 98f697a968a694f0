// The three ways the tracker reaches the cluster, as interfaces so that the
// interface loop runs the same on fakes in tests.
//
// Implementations carry no state of their own and are called from several
// threads at once; they are held as shared pointers to const.
#pragma once

#include <string_view>
#include <vector>

#include "commands/kube/track/discovery.h"
#include "commands/kube/track/tui/shared.h"
#include "platform/error.h"

namespace kx::kube::track::tui {

class PodDiscovery {
public:
    virtual ~PodDiscovery() = default;
    // The pods a listing finds for `patterns`, in listing order, or the
    // listing's error.
    virtual Result<std::vector<PodInfo>> find_matching_pods(const PodPatterns& patterns) const = 0;
};

class PatternToRegex {
public:
    virtual ~PatternToRegex() = default;
    // The compiled form of one pattern text; never fails.
    virtual PodPattern build(std::string_view pattern) const = 0;
};

class LogStreamSpawner {
public:
    virtual ~LogStreamSpawner() = default;
    // Starts following the pod's log and returns at once. Panics with
    // "failed to spawn thread" when the stream cannot be started.
    virtual void spawn(const PodInfo& pod, LogStreamOptions options) const = 0;
};

}  // namespace kx::kube::track::tui
