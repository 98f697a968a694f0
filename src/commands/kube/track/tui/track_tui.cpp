/*
 * Drives the tracker interface over a TuiState. `drain_events` applies queued log lines and newly
 * found pods. `lay_out` fixes `content_height`, the pane rects and `view_height` for the current
 * terminal size. `handle_event` routes keys and mouse actions to the state, and `render` draws it.
 * Key handling reads the heights stored by the last `lay_out`, and mouse hits use the rects it
 * stored, so `lay_out` must run after a resize. Quitting clears the shared `running` flag that the
 * background threads share.
 */
#include <deque>
#include <variant>

#include "commands/kube/track/tui/discovery_loop.h"
#include "commands/kube/track/tui/mod.h"
#include "commands/kube/track/tui/render.h"

namespace kx::kube::track::tui {

TrackTui::TrackTui(Receiver<TrackEvent> rx_, std::shared_ptr<SharedState> shared_, Theme theme_,
                   std::shared_ptr<const PodDiscovery> discovery_, std::shared_ptr<const LogStreamSpawner> spawner_,
                   std::shared_ptr<const PatternToRegex> pattern_to_regex_)
    : rx(std::move(rx_)),
      shared(std::move(shared_)),
      theme(theme_),
      discovery(std::move(discovery_)),
      spawner(std::move(spawner_)),
      pattern_to_regex(std::move(pattern_to_regex_)) {}

void TrackTui::render(term::Frame& frame) const { render_tracker(state, theme, frame); }

void TrackTui::follow_initial_pod(const PodInfo& pod) {
    AliveFlag alive = make_alive_flag();
    // An existing pane means nothing new is spawned, and the colour counter advances only for new
    // panes, so duplicates use up no colour.
    if (!state.add_pane(pod, alive, next_color())) return;
    ++color_counter;
    // The key is recorded as streaming before the stream is started.
    shared->streaming_keys->insert(pod_key(pod));
    spawner->spawn(pod, spawn_opts(*shared, std::move(alive)));
}

void TrackTui::drain_events() {
    // `pending_` and `taken_` are member buffers reused on every drain.
    rx.drain(pending_);
    for (TrackEvent& event : pending_) {
        if (auto* lines = std::get_if<LogLines>(&event)) {
            lines->lines->take(taken_);
            // Lines for a key without a pane are dropped by `push_line`.
            for (std::string& line : taken_) state.push_line(lines->key, std::move(line));
        } else {
            // Any event that is not LogLines is taken as PodAdded.
            auto& added = std::get<PodAdded>(event);
            if (state.add_pane(added.pod, std::move(added.alive), next_color())) ++color_counter;
        }
    }
    pending_.clear();
}

void TrackTui::lay_out(tty::Size size) {
    // One screen row is left out of the log area; a zero-row terminal gives 0 rather than
    // wrapping.
    content_height = size.rows > 0 ? static_cast<std::uint16_t>(size.rows - 1) : 0;
    // The tab is corrected before layout so that the rects are built for the tab that will be
    // shown.
    state.keep_selection_shown(content_height);
    state.pane_rects = pane_layout(state, term::Rect{0, 0, size.columns, size.rows});
    view_height = state.view_height(content_height);
}

void TrackTui::add_pattern(const std::string& pattern) {
    PodPattern regex = pattern_to_regex->build(pattern);
    // The regex is added to the shared state before discovery starts for it.
    shared->add_regex(regex);
    start_pattern_discovery(shared, discovery, spawner, std::move(regex));
}

TrackTui::Outcome TrackTui::handle_event(const term::Event& event, Instant now,
                                         const std::function<Status(bool)>& set_mouse) {
    if (const auto* key = std::get_if<term::KeyEvent>(&event)) {
        // While the prompt is open, keys go to the prompt and can never quit, and mouse events are
        // ignored.
        if (!state.input_mode) return handle_key(*key, set_mouse);
        handle_prompt_key(*key);
    } else if (const auto* mouse = std::get_if<term::MouseEvent>(&event)) {
        if (!state.input_mode) handle_mouse(*mouse, now);
    }
    return Outcome::Continue;
}

TrackTui::Outcome TrackTui::handle_key(const term::KeyEvent& key, const std::function<Status(bool)>& set_mouse) {
    using term::KeyCode;
    switch (key.code) {
        case KeyCode::Left: state.prev_tab(content_height); break;
        case KeyCode::Right: state.next_tab(content_height); break;
        case KeyCode::Up: state.scroll_up(view_height); break;
        case KeyCode::Down: state.scroll_down(view_height); break;
        case KeyCode::PageUp: state.page_up(view_height); break;
        case KeyCode::PageDown: state.page_down(view_height); break;
        case KeyCode::Home: state.scroll_to_top(); break;
        case KeyCode::End: state.follow(); break;
        case KeyCode::Tab: state.select_next(content_height); break;
        case KeyCode::BackTab: state.select_prev(content_height); break;
        case KeyCode::Esc: state.collapse(); break;
        case KeyCode::Char:
            switch (key.ch) {
                case U'q':
                    // Clearing `running` lets the background loops end along with the interface.
                    shared->running->store(false);
                    return Outcome::Quit;
                case U'c':
                    // A plain 'c' does nothing; only Ctrl+C quits.
                    if (key.modifiers & term::key_mod::CTRL) {
                        shared->running->store(false);
                        return Outcome::Quit;
                    }
                    break;
                case U'j': state.select_next(content_height); break;
                case U'k': state.select_prev(content_height); break;
                case U'f': state.toggle_expanded(); break;
                case U'a': state.open_prompt(); break;
                case U'd': state.close_selected_pane(*shared->dismissed_keys, content_height); break;
                case U'D': state.close_current_tab(*shared->dismissed_keys, content_height); break;
                // The Status from `set_mouse` is discarded, so the stored setting flips even if
                // the terminal call fails.
                case U'm': (void)set_mouse(state.toggle_mouse_capture()); break;
                default: break;
            }
            break;
        default: break;
    }
    return Outcome::Continue;
}

void TrackTui::handle_prompt_key(const term::KeyEvent& key) {
    switch (key.code) {
        case term::KeyCode::Char: state.prompt_type(key.ch); break;
        case term::KeyCode::Backspace: state.prompt_backspace(); break;
        case term::KeyCode::Enter:
            // An Enter with nothing typed adds no pattern and leaves the prompt open.
            if (auto pattern = state.prompt_submit()) add_pattern(*pattern);
            break;
        case term::KeyCode::Esc: state.prompt_cancel(); break;
        default: break;
    }
}

void TrackTui::handle_mouse(const term::MouseEvent& mouse, Instant now) {
    using term::MouseKind;
    // Presses and drags act only for the left button, while wheel events act whatever the button
    // field holds.
    const bool left = mouse.button == term::MouseButton::Left;
    switch (mouse.kind) {
        case MouseKind::Down:
            if (left) state.click(mouse.column, mouse.row, now);
            break;
        case MouseKind::Drag:
            if (left) state.scrollbar_drag(mouse.column, mouse.row);
            break;
        case MouseKind::ScrollUp: state.wheel_up(mouse.column, mouse.row); break;
        case MouseKind::ScrollDown: state.wheel_down(mouse.column, mouse.row); break;
        default: break;
    }
}

}  // namespace kx::kube::track::tui
