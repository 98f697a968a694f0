// The full-screen tracker of `kube track`: the application object, its turn
// loop and the entries that set up the terminal around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/kube/track/discovery.h"
#include "commands/kube/track/tui/shared.h"
#include "commands/kube/track/tui/state.h"
#include "commands/kube/track/tui/theme.h"
#include "commands/kube/track/tui/traits.h"
#include "platform/error.h"
#include "platform/tty.h"
#include "term/input.h"
#include "tui/app.h"

namespace kx::kube::track::tui {

// How long a turn waits for input before it redraws anyway.
inline constexpr int INPUT_WAIT_MS = 50;

// The tracker as the interface thread sees it. Owns the receiving end of the
// event channel and the view state; reaches the cluster only through the
// three services. Used by the interface thread alone.
class TrackTui final : public kx::tui::TuiApp {
public:
    TrackTui(Receiver<TrackEvent> rx, std::shared_ptr<SharedState> shared, Theme theme,
             std::shared_ptr<const PodDiscovery> discovery, std::shared_ptr<const LogStreamSpawner> spawner,
             std::shared_ptr<const PatternToRegex> pattern_to_regex);

    Receiver<TrackEvent> rx;
    TuiState state;
    std::shared_ptr<SharedState> shared;
    std::size_t color_counter = 0;  // the next pane takes pod_colors[counter % 8]
    Theme theme;
    std::shared_ptr<const PodDiscovery> discovery;
    std::shared_ptr<const LogStreamSpawner> spawner;
    std::shared_ptr<const PatternToRegex> pattern_to_regex;
    std::size_t view_height = 0;       // keyboard scrolling height, set every turn
    std::uint16_t content_height = 0;  // terminal rows less the hint bar, set every turn

    void render(term::Frame& frame) const override;

    // Follows a pod found before the interface started: its pane, its key
    // marked streaming and its log stream (no PodAdded is sent for it).
    void follow_initial_pod(const PodInfo& pod);

    // Applies every queued event without waiting: lines go to their panes,
    // new pods get panes in the next palette colour.
    void drain_events();

    // Recomputes the heights and pane rectangles for a screen of this size,
    // first moving to the tab that shows the selected pane if the size
    // change has taken it off screen.
    void lay_out(tty::Size size);

    // Compiles the pattern, adds it to every later re-discovery and starts a
    // one-shot discovery for it alone; returns at once.
    void add_pattern(const std::string& pattern);

    enum class Outcome { Continue, Quit };
    // Applies one input event at `now`. `set_mouse` switches mouse reporting
    // on the terminal (the "m" key); its failure is ignored. Returns Quit
    // for "q" and Ctrl+C outside the prompt (`running` is then cleared).
    Outcome handle_event(const term::Event& event, Instant now, const std::function<Status(bool)>& set_mouse);

private:
    Outcome handle_key(const term::KeyEvent& key, const std::function<Status(bool)>& set_mouse);
    void handle_prompt_key(const term::KeyEvent& key);
    void handle_mouse(const term::MouseEvent& mouse, Instant now);
    term::Color next_color() const { return theme.pod_colors[color_counter % theme.pod_colors.size()]; }

    // Swapped with the channel's queue and the pods' waiting lines each
    // turn, so all of them keep their storage.
    std::deque<TrackEvent> pending_;
    std::deque<std::string> taken_;
};

// The terminal as the turn loop uses it, so the loop runs on a fake in tests.
class LoopTerminal {
public:
    virtual ~LoopTerminal() = default;
    virtual Result<tty::Size> size() = 0;
    // Draws the application's frame, writing only what changed.
    virtual Status draw(const kx::tui::TuiApp& app) = 0;
    // The next input event, or nothing after `timeout_ms` without one.
    virtual Result<std::optional<term::Event>> next_event(int timeout_ms) = 0;
    virtual Status set_mouse(bool on) = 0;
};

// Runs turns until the user quits (success) or the terminal fails (that
// error): drain the events, lay out, draw, wait up to 50 ms for input and
// handle it. `running` is cleared whichever way the loop ends, so the
// background threads stop either way.
Status run_loop(TrackTui& app, LoopTerminal& terminal);

// The tracker over the given services: starts the re-discovery thread and
// the streams of `pods`, takes over the terminal (raw mode, alternate
// screen, mouse capture) and runs the loop. The terminal is given back on
// every way out, an internal error included. Returns success after the user
// quits, or the terminal's error. Panics with "failed to initialize
// terminal" when the terminal cannot be taken over.
Status run_with(std::vector<PodInfo> pods, PodPatterns regexes, bool err_only,
                std::shared_ptr<const PodDiscovery> discovery, std::shared_ptr<const LogStreamSpawner> spawner,
                std::shared_ptr<const PatternToRegex> pattern_to_regex, Theme theme);

// The tracker on the cluster, through `kubectl`: what `kube track` runs after
// its first discovery, with the pods found, the compiled patterns and the
// `--err-only` flag.
Status run(std::vector<PodInfo> pods, PodPatterns regexes, bool err_only);

}  // namespace kx::kube::track::tui
