// Fake cluster services for the tracker's unit tests: a discovery that
// answers from a script and a spawner that records what it was asked to
// follow. Both are safe to call from the tracker's background threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/kube/track/tui/traits.h"

namespace kx::kube::track::tui::testing {

class FakeDiscovery final : public PodDiscovery {
public:
    // Answers given in turn; the last one repeats.
    explicit FakeDiscovery(std::vector<Result<std::vector<PodInfo>>> answers) : answers_(std::move(answers)) {}

    Result<std::vector<PodInfo>> find_matching_pods(const PodPatterns& patterns) const override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto& p : patterns) texts.push_back(p->pattern());
        calls_.push_back(std::move(texts));
        const std::size_t i = std::min(calls_.size() - 1, answers_.size() - 1);
        return answers_[i];
    }

    // The pattern texts of every call so far.
    std::vector<std::vector<std::string>> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::vector<Result<std::vector<PodInfo>>> answers_;
    mutable std::mutex mutex_;
    mutable std::vector<std::vector<std::string>> calls_;
};

class FakeSpawner final : public LogStreamSpawner {
public:
    struct Spawned {
        PodInfo pod;
        LogStreamOptions options;
    };

    void spawn(const PodInfo& pod, LogStreamOptions options) const override {
        std::lock_guard lock(mutex_);
        spawned_.push_back({pod, std::move(options)});
        changed_.notify_all();
    }

    std::vector<Spawned> spawned() const {
        std::lock_guard lock(mutex_);
        return spawned_;
    }
    std::vector<std::string> spawned_keys() const {
        std::vector<std::string> keys;
        for (const auto& s : spawned()) keys.push_back(pod_key(s.pod));
        return keys;
    }
    // Waits up to `timeout` until at least `count` pods were spawned.
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return spawned_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<Spawned> spawned_;
};

}  // namespace kx::kube::track::tui::testing
