// What the background threads of the tracker tell the interface.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <variant>

#include "commands/kube/track/discovery.h"

namespace kx::kube::track::tui {

// One per followed pod, true at creation. The pod's pane and its log-stream
// thread each hold a reference; the interface clears it when the user closes
// the pane, and the stream stops at its next line or restart check.
using AliveFlag = std::shared_ptr<std::atomic<bool>>;

inline AliveFlag make_alive_flag() { return std::make_shared<std::atomic<bool>>(true); }

// One log line of a pod, without its line end, escape sequences included.
struct LogLine {
    std::string key;  // pod key
    std::string line;
};

// A pod whose log stream has just been started.
struct PodAdded {
    PodInfo pod;
    AliveFlag alive;
};

using TrackEvent = std::variant<LogLine, PodAdded>;

}  // namespace kx::kube::track::tui
