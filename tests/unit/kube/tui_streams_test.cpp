/*
 * Tests for the tracker's background work: try_spawn_pods choosing which listed pods get a log
 * stream, and the poll loop and one-shot pattern discovery running on their own threads against
 * FakeDiscovery and FakeSpawner. run_log_stream is driven through scripted and real log runs. Each
 * test gets a SharedState and the Receiver of TrackEvents from SharedState::create, whose second
 * argument becomes err_only in spawned streams. The shared key sets, the running flag and each
 * pane's alive flag are how these parts tell each other to start or stop. Threaded tests wait by
 * polling or sleeping, then clear running.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include "commands/kube/track/tui/discovery_loop.h"
#include "commands/kube/track/tui/kube.h"
#include "commands/kube/track/tui/log_stream.h"
#include "commands/kube/track/tui/state.h"
#include "kube/tui_fakes.h"
#include "kube/tui_fixtures.h"

namespace kx::kube::track::tui {
namespace {

using namespace std::chrono_literals;
using testing::FakeDiscovery;
using testing::FakeSpawner;
using testing::pod;

// Every event queued so far, as "line web/a: text" for each line waiting in
// the box a notice points to, or "added web/a".
std::vector<std::string> drain_events(Receiver<TrackEvent>& rx) {
    // Events are moved out in queue order. A LogLines notice only points to a box of waiting
    // lines, which are read through take. Any event that is not LogLines is read as PodAdded, and
    // std::get would throw on anything else.
    std::deque<TrackEvent> events;
    rx.drain(events);
    std::vector<std::string> seen;
    std::deque<std::string> lines;
    for (auto& event : events) {
        if (auto* notice = std::get_if<LogLines>(&event)) {
            notice->lines->take(lines);
            for (const auto& line : lines) seen.push_back("line " + notice->key + ": " + line);
        } else {
            seen.push_back("added " + pod_key(std::get<PodAdded>(event).pod));
        }
    }
    return seen;
}

// This polls every 5 ms until done holds or the limit passes, then checks once more, so a
// condition met right at the deadline still counts.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

PodPatterns patterns(std::vector<std::string> texts) {
    PodPatterns compiled;
    for (const auto& t : texts) compiled.push_back(pod_pattern_regex(t));
    return compiled;
}

// Keys are namespace/name. web/closed was dismissed and web/running already streams, so neither
// spawns. The repeated a in the first call and b in the second each spawn once, because spawning
// adds the key to streaming_keys. Each spawn also queues one PodAdded, in the same order.
TEST(TrySpawnPods, FollowsEachNewKeyOnceAndSkipsDismissedOnes) {
    auto [shared, rx] = SharedState::create({}, true);
    shared->dismissed_keys->insert("web/closed");
    shared->streaming_keys->insert("web/running");
    FakeSpawner spawner;

    try_spawn_pods(*shared, {pod("a"), pod("closed"), pod("running"), pod("b"), pod("a")}, spawner);
    try_spawn_pods(*shared, {pod("b"), pod("c", "kube-system")}, spawner);

    EXPECT_EQ(spawner.spawned_keys(), (std::vector<std::string>{"web/a", "web/b", "kube-system/c"}));
    EXPECT_EQ(drain_events(rx), (std::vector<std::string>{"added web/a", "added web/b", "added kube-system/c"}));
    for (const char* key : {"web/a", "web/b", "kube-system/c", "web/running"})
        EXPECT_TRUE(shared->streaming_keys->contains(key)) << key;
    EXPECT_FALSE(shared->streaming_keys->contains("web/closed"));

    // The stream and the announced pane share one flag, and the stream gets
    // the run's flags and sets.
    auto [shared2, rx2] = SharedState::create({}, false);
    FakeSpawner spawner2;
    try_spawn_pods(*shared2, {pod("x")}, spawner2);
    std::deque<TrackEvent> events;
    rx2.drain(events);
    ASSERT_EQ(events.size(), 1u);
    const LogStreamOptions spawned = spawner2.spawned().at(0).options;
    EXPECT_EQ(spawned.alive, std::get<PodAdded>(events[0]).alive);
    EXPECT_TRUE(spawned.alive->load());
    EXPECT_EQ(spawned.running, shared2->running);
    EXPECT_EQ(spawned.streaming_keys, shared2->streaming_keys);
    EXPECT_FALSE(spawned.err_only);
    // The first state was created with true, so its streams filter for errors.
    EXPECT_TRUE(spawner.spawned().at(0).options.err_only);
}

// The first listing fails and the loop keeps going; the second finds a, and the third adds b.
// Discovery receives the texts of all patterns: the initial web, then api added through add_regex
// before the start. After running is cleared, the count of discovery calls must stop growing.
TEST(PollLoop, RediscoversWithAddedPatternsUntilTheTrackerQuits) {
    auto [shared, rx] = SharedState::create(patterns({"web"}), false);
    auto discovery = std::make_shared<FakeDiscovery>(std::vector<Result<std::vector<PodInfo>>>{
        fail("kubectl get pods failed."),
        std::vector<PodInfo>{pod("a")},
        std::vector<PodInfo>{pod("a"), pod("b")},
    });
    auto spawner = std::make_shared<FakeSpawner>();
    shared->add_regex(pod_pattern_regex("api"));

    start_poll_loop(shared, discovery, spawner, 5ms);
    ASSERT_TRUE(spawner->wait_for(2));
    std::this_thread::sleep_for(30ms);  // more rounds find the same pods again
    // Clearing running is the stop signal; the sleeps give a round in progress time to end before
    // the count is taken.
    shared->running->store(false);
    std::this_thread::sleep_for(30ms);
    const std::size_t calls_at_quit = discovery->calls().size();
    std::this_thread::sleep_for(30ms);

    EXPECT_EQ(spawner->spawned_keys(), (std::vector<std::string>{"web/a", "web/b"}));
    EXPECT_EQ(drain_events(rx), (std::vector<std::string>{"added web/a", "added web/b"}));
    EXPECT_GE(calls_at_quit, 4u);
    EXPECT_EQ(discovery->calls().size(), calls_at_quit) << "the loop goes on after quit";
    EXPECT_EQ(discovery->calls().front(), (std::vector<std::string>{"web", "api"}));
}

// unlisted_keys holds the streaming keys that the latest successful listing left out. The second
// listing leaves web/b out, and the failed third one changes nothing, so web/b ends marked. web/b
// is already streaming, so only web/a spawns.
TEST(PollLoop, MarksTheStreamingPodsTheLatestListingLeftOut) {
    auto [shared, rx] = SharedState::create(patterns({"web"}), false);
    auto discovery = std::make_shared<FakeDiscovery>(std::vector<Result<std::vector<PodInfo>>>{
        std::vector<PodInfo>{pod("a"), pod("b")},
        std::vector<PodInfo>{pod("a")},
        fail("kubectl get pods failed."),  // a failed listing says nothing about the pods
    });
    auto spawner = std::make_shared<FakeSpawner>();
    shared->streaming_keys->insert("web/b");
    shared->unlisted_keys->insert("web/b");

    start_poll_loop(shared, discovery, spawner, 5ms);
    // Calls come in script order, so five calls mean the failed listing has been consumed before
    // running is cleared.
    ASSERT_TRUE(wait_until([&] { return discovery->calls().size() >= 5; }));
    shared->running->store(false);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(shared->unlisted_keys->snapshot(), (std::unordered_set<std::string>{"web/b"}));
    EXPECT_EQ(spawner->spawned_keys(), (std::vector<std::string>{"web/a"}));
}

// A new pattern triggers one listing with that pattern alone, not the run's web pattern, and the
// pod found in namespace shop spawns.
TEST(PatternDiscovery, ListsOnceWithTheNewPatternAlone) {
    auto [shared, rx] = SharedState::create(patterns({"web"}), false);
    auto discovery = std::make_shared<FakeDiscovery>(std::vector<Result<std::vector<PodInfo>>>{
        std::vector<PodInfo>{pod("api-1", "shop")},
    });
    auto spawner = std::make_shared<FakeSpawner>();

    start_pattern_discovery(shared, discovery, spawner, pod_pattern_regex("api"));
    ASSERT_TRUE(spawner->wait_for(1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(discovery->calls(), (std::vector<std::vector<std::string>>{{"api"}}));
    EXPECT_EQ(drain_events(rx), (std::vector<std::string>{"added shop/api-1"}));
}

// A scripted run of the log command: its items in order, then the end.
struct ScriptedRun {
    // false makes the start function fail for this run even though it is inside the script.
    bool starts = true;
    std::vector<std::string> items;  // "!" stands for a failed read
    bool not_found = false;          // the client says the pod does not exist
};

// Counts kept across every run of one stream: starts by the start function, kills and finishes by
// FakeLogRun.
struct RunLog {
    int starts = 0;
    int kills = 0;
    int finishes = 0;
};

class FakeLogRun final : public LogRun {
public:
    FakeLogRun(const ScriptedRun& script, RunLog& log, std::function<void(const std::string&)> on_item)
        : items_(script.items), not_found_(script.not_found), log_(log), on_item_(std::move(on_item)) {}
    // An empty optional ends the run. on_item runs before the item is returned, so a test can
    // clear alive or running as a line is read; the expected lines show that such a line is not
    // delivered.
    Result<std::optional<std::string>> next_line() override {
        if (next_ == items_.size()) return std::optional<std::string>{};
        const std::string item = items_[next_++];
        if (on_item_) on_item_(item);
        if (item == "!") return fail("Input/output error (os error 5)");
        return std::optional<std::string>{item};
    }
    void kill() override { ++log_.kills; }
    void finish() override { ++log_.finishes; }
    bool pod_not_found() const override { return not_found_; }

private:
    std::vector<std::string> items_;
    bool not_found_;
    std::size_t next_ = 0;
    RunLog& log_;
    std::function<void(const std::string&)> on_item_;
};

// starts counts every attempt, failed ones included: two scripted runs and a failing third give 3.
// A failed read ends its run with a kill, and the rest of that run is never read. pod_not_found,
// an unlisted key, a cleared alive flag or a cleared running flag each stop restarts, leaving one
// start. With err_only, the third run begins with an indented line that is dropped because the
// restart forgot the traceback. With no receiver, the first run is killed and the second start,
// past the script, fails.
TEST(TrackerLogStream, RestartsEndedRunsAndStopsWhenToldTo) {
    struct Case {
        const char* name;
        bool err_only;
        std::vector<ScriptedRun> runs;  // a run past the script fails to start
        std::string clear_alive_at;     // item that closes the pane as it is read
        std::string quit_at;            // item that quits the tracker as it is read
        bool drop_receiver = false;
        bool unlisted = false;  // the latest listing left the pod out
        std::vector<std::string> want_lines;
        int want_starts, want_kills;
    };
    const std::vector<Case> cases = {
        {"an ended run starts again; a failed start ends the stream", false,
         {{true, {"a", "b"}}, {true, {"a", "b", "c"}}}, "", "", false, false,
         {"a", "b", "a", "b", "c"}, 3, 0},
        {"a failed read ends the run, which is killed and restarted", false,
         {{true, {"a", "!", "lost"}}, {true, {"d"}}}, "", "", false, false, {"a", "d"}, 3, 1},
        {"a client that says the pod is gone is not started again", false,
         {{true, {"a"}, true}, {true, {"again"}}}, "", "", false, false, {"a"}, 1, 0},
        {"a pod the latest listing left out is not asked for again", false,
         {{true, {"a"}}, {true, {"again"}}}, "", "", false, true, {"a"}, 1, 0},
        {"closing the pane kills the client at the next line, no restart", false,
         {{true, {"a", "b", "c"}}, {true, {"again"}}}, "b", "", false, false, {"a"}, 1, 1},
        {"quitting kills the client at the next line", false,
         {{true, {"a", "b"}}, {true, {"again"}}}, "", "b", false, false, {"a"}, 1, 1},
        {"err-only filters, and a restart forgets the traceback", true,
         {{true, {"Traceback (most recent call last):", "  frame", "info"}},
          {true, {"Traceback (most recent call last):", "  frame"}},
          {true, {"  not after a restart", "fatal: x"}}},
         "", "", false, false,
         {"Traceback (most recent call last):", "  frame", "info", "Traceback (most recent call last):", "  frame",
          "fatal: x"},
         4, 0},
        {"nobody listening: the run is killed", false, {{true, {"a", "b"}}}, "", "", true, false, {}, 2, 1},
    };
    for (const auto& c : cases) {
        auto [shared, rx] = SharedState::create({}, c.err_only);
        AliveFlag alive = make_alive_flag();
        LogStreamOptions options = spawn_opts(*shared, alive);
        shared->streaming_keys->insert("web/a");
        if (c.unlisted) shared->unlisted_keys->insert("web/a");
        // Assigning a default Receiver drops the only receiver, so nothing is listening.
        if (c.drop_receiver) rx = Receiver<TrackEvent>();
        RunLog log;
        const auto on_item = [&](const std::string& item) {
            if (item == c.clear_alive_at) alive->store(false);
            if (item == c.quit_at) shared->running->store(false);
        };
        const StartLogRun start = [&]() -> Result<std::unique_ptr<LogRun>> {
            // The post-increment makes i the index of this attempt and counts it even when it
            // fails.
            const std::size_t i = static_cast<std::size_t>(log.starts++);
            if (i >= c.runs.size() || !c.runs[i].starts) return fail("No such file or directory (os error 2)");
            return std::make_unique<FakeLogRun>(c.runs[i], log, on_item);
        };

        run_log_stream("web/a", options, start, 1ms);

        std::vector<std::string> lines;
        for (const auto& e : drain_events(rx)) lines.push_back(e.substr(std::string("line web/a: ").size()));
        EXPECT_EQ(lines, c.want_lines) << c.name;
        EXPECT_EQ(log.starts, c.want_starts) << c.name;
        EXPECT_EQ(log.kills, c.want_kills) << c.name;
        // Every run that started must be finished once, whether killed or not, so finishes equals
        // the successful starts.
        EXPECT_EQ(log.finishes, std::min(log.starts, static_cast<int>(c.runs.size()))) << c.name << ": a run not reaped";
        // However the stream ended, it must release its key in streaming_keys.
        EXPECT_FALSE(shared->streaming_keys->contains("web/a")) << c.name << ": key still held";
    }
}

// 12000 numbered lines and one long line are read before anything drains the queue. Only
// MAX_PANE_LINES wait: the last 5000 of the 12001 items, from 7002 on, with the long line cut to
// the bound plus the marker. One LogLines notice covers them all.
TEST(TrackerLogStream, AFloodKeepsOnlyThePanesWorthOfNewestLinesWaiting) {
    auto [shared, rx] = SharedState::create({}, false);
    shared->streaming_keys->insert("web/a");
    ScriptedRun flood;
    for (int i = 1; i <= 12000; ++i) flood.items.push_back(std::to_string(i));
    flood.items.push_back(std::string(3 * MAX_PANE_LINE_BYTES, 'x'));  // one long line, cut
    RunLog log;
    int starts = 0;
    run_log_stream("web/a", spawn_opts(*shared, make_alive_flag()), [&]() -> Result<std::unique_ptr<LogRun>> {
        if (starts++ > 0) return fail("done");
        return std::make_unique<FakeLogRun>(flood, log, nullptr);
    }, 1ms);

    // The interface never drew meanwhile: one notice, the newest lines.
    std::deque<TrackEvent> events;
    rx.drain(events);
    ASSERT_EQ(events.size(), 1u);
    std::deque<std::string> waiting;
    std::get<LogLines>(events[0]).lines->take(waiting);
    ASSERT_EQ(waiting.size(), MAX_PANE_LINES);
    EXPECT_EQ(waiting.front(), "7002");
    EXPECT_EQ(waiting[MAX_PANE_LINES - 2], "12000");
    EXPECT_EQ(waiting.back(), std::string(MAX_PANE_LINE_BYTES, 'x') + std::string(LINE_CUT_MARKER));
}

TEST(TrackerLogStream, QuittingEndsClientsThatPrintNothingMore) {
    auto [shared, rx] = SharedState::create({}, false);
    shared->streaming_keys->insert("web/quiet");
    // A real shell prints one line and then sleeps 30 s, so after its first line the client stays
    // silent.
    const StartLogRun client = start_client_run(proc::Command("sh", {"-c", "echo ready; exec sleep 30"}));
    int starts = 0;
    std::thread stream([&, options = spawn_opts(*shared, make_alive_flag())] {
        run_log_stream("web/quiet", options, [&]() -> Result<std::unique_ptr<LogRun>> {
            if (starts++ == 0) return client();
            return fail("started again");
        }, 1ms);
    });
    // Seeing the first line shows that the client is running before the quit.
    ASSERT_TRUE(wait_until([&] { return !drain_events(rx).empty(); }));  // the client runs
    const auto quit = std::chrono::steady_clock::now();
    // After running is cleared and stop_log_clients is called, the stream must return within 2 s,
    // long before the sleep ends, and must not start again.
    shared->running->store(false);
    stop_log_clients();
    stream.join();
    EXPECT_LT(std::chrono::steady_clock::now() - quit, 2s);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(shared->streaming_keys->contains("web/quiet"));
}

// With running already cleared, the start function is never called, and the stream still releases
// its key.
TEST(TrackerLogStream, NeverStartsOnceTheTrackerHasQuit) {
    auto [shared, rx] = SharedState::create({}, false);
    shared->running->store(false);
    shared->streaming_keys->insert("web/a");
    int starts = 0;
    run_log_stream("web/a", spawn_opts(*shared, make_alive_flag()), [&]() -> Result<std::unique_ptr<LogRun>> {
        ++starts;
        return fail("unexpected");
    });
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(shared->streaming_keys->contains("web/a"));
}

}  // namespace
}  // namespace kx::kube::track::tui
