// What the interface thread and the background threads of the tracker share.
//
// Every lock here is held for one lookup, insertion, removal, append or copy,
// and no code holds two of them at once, so there is no lock order to keep.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "commands/kube/track/discovery.h"
#include "commands/kube/track/tui/channel.h"
#include "commands/kube/track/tui/event.h"

namespace kx::kube::track::tui {

using RunningFlag = std::shared_ptr<std::atomic<bool>>;

// A set of pod keys behind its own mutex. Safe from any thread.
class KeySet {
public:
    bool contains(const std::string& key) const;
    // Inserts the key; false when it was already there (one lock for both).
    bool insert(const std::string& key);
    void erase(const std::string& key);
    std::unordered_set<std::string> snapshot() const;
    // Makes the set hold exactly `keys`.
    void replace(std::unordered_set<std::string> keys);

private:
    mutable std::mutex mutex_;
    std::unordered_set<std::string> keys_;
};

// The compiled patterns behind their own mutex. Safe from any thread.
class PatternList {
public:
    explicit PatternList(PodPatterns patterns) : patterns_(std::move(patterns)) {}
    void push_back(PodPattern pattern);
    PodPatterns snapshot() const;

private:
    mutable std::mutex mutex_;
    PodPatterns patterns_;
};

// Created once per tracker run and held by reference counting by the
// interface and every background thread that needs it. The flags and sets are
// shared on their own, so a log stream holds `running` and `streaming_keys`
// without holding the whole state.
struct SharedState {
    Sender<TrackEvent> sender;
    RunningFlag running;                     // true until the interface quits
    std::shared_ptr<KeySet> streaming_keys;  // pods that have a log-stream thread now
    std::shared_ptr<KeySet> dismissed_keys;  // pods whose panes the user closed; only grows
    std::shared_ptr<KeySet> unlisted_keys;   // streaming pods the latest re-discovery left out
    std::shared_ptr<PatternList> regexes;    // the patterns given, then each one added
    bool err_only = false;

    // A new state (`running` true, both sets empty) and the receiving end of
    // its channel, which belongs to the interface loop.
    static std::pair<std::shared_ptr<SharedState>, Receiver<TrackEvent>> create(PodPatterns regexes, bool err_only);

    void add_regex(PodPattern regex) { regexes->push_back(std::move(regex)); }
    PodPatterns clone_regexes() const { return regexes->snapshot(); }
};

// Everything one log stream needs besides its pod.
struct LogStreamOptions {
    Sender<TrackEvent> sender;
    RunningFlag running;
    AliveFlag alive;
    std::shared_ptr<KeySet> streaming_keys;
    std::shared_ptr<KeySet> unlisted_keys;
    bool err_only = false;
};

// Options for the stream of a pod with the given `alive` flag: a new sending
// end, the shared `running`, `streaming_keys` and `unlisted_keys`, and
// `err_only`.
LogStreamOptions spawn_opts(const SharedState& shared, AliveFlag alive);

}  // namespace kx::kube::track::tui
