#include "commands/kube/track/tui/mod.h"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "commands/kube/track/tui/discovery_loop.h"
#include "commands/kube/track/tui/kube.h"
#include "commands/kube/track/tui/log_stream.h"
#include "platform/streams.h"
#include "term/terminal.h"

namespace kx::kube::track::tui {

namespace {

// Clears `running` when it goes out of scope, however that happens, so no
// background thread outlives the interface by more than its next check;
// with `stop_clients`, also ends the log clients still waiting on quiet pods.
class StopOnExit {
public:
    explicit StopOnExit(RunningFlag running, bool stop_clients = false)
        : running_(std::move(running)), stop_clients_(stop_clients) {}
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;
    ~StopOnExit() {
        running_->store(false);
        if (stop_clients_) stop_log_clients();
    }

private:
    RunningFlag running_;
    bool stop_clients_;
};

// The real terminal: standard input for events, standard output for frames,
// the session for the mouse mode.
class SessionTerminal final : public LoopTerminal {
public:
    explicit SessionTerminal(tty::Session& session)
        : session_(session), terminal_(session.out_fd()), reader_(session.in_fd()) {}

    Result<tty::Size> size() override { return terminal_.size(); }
    Status draw(const kx::tui::TuiApp& app) override {
        return terminal_.draw([&app](term::Frame& frame) { app.render(frame); });
    }
    Result<std::optional<term::Event>> next_event(int timeout_ms) override { return reader_.next(timeout_ms); }
    Status set_mouse(bool on) override { return session_.set_mouse(on); }

private:
    tty::Session& session_;
    term::Terminal terminal_;
    term::EventReader reader_;
};

// Mouse reporting off, then raw mode, screen and cursor given back.
void restore(tty::Session& session) {
    (void)session.set_mouse(false);
    if (Status restored = session.end(); !restored)
        (void)streams::write_all(2, fmt::format("Failed to restore terminal: {}\n", restored.error().message()));
}

}  // namespace

Status run_loop(TrackTui& app, LoopTerminal& terminal) {
    const StopOnExit stop(app.shared->running);
    const std::function<Status(bool)> set_mouse = [&terminal](bool on) { return terminal.set_mouse(on); };
    while (true) {
        app.drain_events();
        Result<tty::Size> size = terminal.size();
        if (!size) return fail(std::move(size.error()));
        app.lay_out(*size);
        if (Status drawn = terminal.draw(app); !drawn) return drawn;
        Result<std::optional<term::Event>> event = terminal.next_event(INPUT_WAIT_MS);
        if (!event) return fail(std::move(event.error()));
        if (!*event) continue;
        if (app.handle_event(**event, std::chrono::steady_clock::now(), set_mouse) == TrackTui::Outcome::Quit)
            return {};
    }
}

Status run_with(std::vector<PodInfo> pods, PodPatterns regexes, bool err_only,
                std::shared_ptr<const PodDiscovery> discovery, std::shared_ptr<const LogStreamSpawner> spawner,
                std::shared_ptr<const PatternToRegex> pattern_to_regex, Theme theme) {
    auto [shared, rx] = SharedState::create(std::move(regexes), err_only);
    const StopOnExit stop(shared->running, true);
    start_poll_loop(shared, discovery, spawner);
    TrackTui app(std::move(rx), shared, theme, std::move(discovery), std::move(spawner), std::move(pattern_to_regex));
    for (const PodInfo& pod : pods) app.follow_initial_pod(pod);

    Result<tty::Session> session = tty::Session::begin(0, 1, tty::SessionOptions{});
    if (!session) panic("failed to initialize terminal");
    if (Status mouse = session->set_mouse(true); !mouse) {
        restore(*session);
        return mouse;
    }
    SessionTerminal terminal(*session);
    // An internal error thrown from the loop unwinds through the session,
    // whose destructor gives the terminal back before the error is reported.
    Status result = run_loop(app, terminal);
    restore(*session);
    return result;
}

Status run(std::vector<PodInfo> pods, PodPatterns regexes, bool err_only) {
    return run_with(std::move(pods), std::move(regexes), err_only, std::make_shared<KubePodDiscovery>(),
                    std::make_shared<KubectlLogSpawner>(), std::make_shared<KubePatternToRegex>(), Theme{});
}

}  // namespace kx::kube::track::tui
