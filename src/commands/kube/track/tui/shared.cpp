/*
 * Implements the locked key sets and pattern list that the interface and background threads share,
 * and builds the shared state and per-stream options. Each KeySet or PatternList method takes its
 * own mutex for one operation. snapshot returns a copy, so callers iterate without holding the
 * lock. SharedState::create makes the channel once; its receiver goes to the interface, while
 * spawn_opts copies the sender and shared pointers into each log stream's options.
 */
#include "commands/kube/track/tui/shared.h"

namespace kx::kube::track::tui {

bool KeySet::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return keys_.contains(key);
}

bool KeySet::insert(const std::string& key) {
    std::lock_guard lock(mutex_);
    // `.second` is true only when the key was new, so of two threads inserting the same key
    // exactly one gets true.
    return keys_.insert(key).second;
}

void KeySet::erase(const std::string& key) {
    std::lock_guard lock(mutex_);
    keys_.erase(key);
}

std::unordered_set<std::string> KeySet::snapshot() const {
    std::lock_guard lock(mutex_);
    return keys_;
}

void KeySet::replace(std::unordered_set<std::string> keys) {
    std::lock_guard lock(mutex_);
    keys_ = std::move(keys);
}

void PatternList::push_back(PodPattern pattern) {
    std::lock_guard lock(mutex_);
    patterns_.push_back(std::move(pattern));
}

PodPatterns PatternList::snapshot() const {
    std::lock_guard lock(mutex_);
    return patterns_;
}

std::pair<std::shared_ptr<SharedState>, Receiver<TrackEvent>> SharedState::create(PodPatterns regexes,
                                                                                  bool err_only) {
    auto [sender, receiver] = make_channel<TrackEvent>();
    auto shared = std::make_shared<SharedState>(SharedState{
        .sender = std::move(sender),
        .running = std::make_shared<std::atomic<bool>>(true),
        .streaming_keys = std::make_shared<KeySet>(),
        .dismissed_keys = std::make_shared<KeySet>(),
        .unlisted_keys = std::make_shared<KeySet>(),
        .regexes = std::make_shared<PatternList>(std::move(regexes)),
        .err_only = err_only,
    });
    return {std::move(shared), std::move(receiver)};
}

LogStreamOptions spawn_opts(const SharedState& shared, AliveFlag alive) {
    return LogStreamOptions{
        .sender = shared.sender,
        .running = shared.running,
        .alive = std::move(alive),
        .streaming_keys = shared.streaming_keys,
        .unlisted_keys = shared.unlisted_keys,
        .err_only = shared.err_only,
    };
}

}  // namespace kx::kube::track::tui
