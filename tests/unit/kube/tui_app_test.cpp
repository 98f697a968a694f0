/*
 * Drives the tracker's interactive view through fake discovery and spawning services, and checks
 * key and mouse handling by condensing its state into one line. Other tests queue events on the
 * shared sender, apply them with drain_events, and inspect the panes, their colours and the
 * pattern list. A scripted terminal runs the whole loop while recording every drawn screen and
 * mouse-mode request. It shows that queued lines land before each draw and that quitting or a
 * terminal error clears the running flag.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "commands/kube/track/tui/kube.h"
#include "commands/kube/track/tui/mod.h"
#include "kube/tui_fakes.h"
#include "kube/tui_fixtures.h"
#include "term/buffer.h"

namespace kx::kube::track::tui {
namespace {

using namespace std::chrono_literals;
using testing::FakeDiscovery;
using testing::FakeSpawner;
using testing::pod;
using term::KeyCode;
using term::KeyEvent;
using term::MouseEvent;
namespace key_mod = term::key_mod;

// Builds a tracker whose discovery answers every call with `found`, since a single scripted answer
// repeats, and whose shared state starts with the one pattern "p".
struct Fixture {
    std::shared_ptr<FakeDiscovery> discovery;
    std::shared_ptr<FakeSpawner> spawner = std::make_shared<FakeSpawner>();
    std::unique_ptr<TrackTui> app;

    explicit Fixture(std::vector<PodInfo> found = {}) {
        discovery = std::make_shared<FakeDiscovery>(std::vector<Result<std::vector<PodInfo>>>{std::move(found)});
        // The receiver is moved into the tracker, while the shared state stays reachable as
        // app->shared for the tests.
        auto [shared, rx] = SharedState::create({pod_pattern_regex("p")}, false);
        app = std::make_unique<TrackTui>(std::move(rx), shared, Theme{}, discovery, spawner,
                                         std::make_shared<KubePatternToRegex>());
    }
};

KeyEvent ch(char32_t c, term::KeyModifiers mods = key_mod::NONE) { return KeyEvent{KeyCode::Char, c, mods}; }
KeyEvent key(KeyCode code, term::KeyModifiers mods = key_mod::NONE) { return KeyEvent{code, 0, mods}; }

// Condenses the state the key tests watch into one comparable line; scroll0 is "-" when there are
// no panes or the first pane has no scroll offset, that is, it follows its tail.
std::string describe(const TrackTui& app) {
    const TuiState& s = app.state;
    std::string scroll0 = s.panes.empty() || !s.panes[0].scroll ? "-" : std::to_string(*s.panes[0].scroll);
    return fmt::format("panes={} sel={} tab={} exp={} scroll0={} prompt={} input='{}' capture={}", s.panes.size(),
                       s.selected, s.tab, s.expanded, scroll0, s.input_mode, s.input, s.mouse_capture);
}

// Tab and j step forward, while BackTab and k wrap from pane 0 to pane 8, in tab 8 / 4 = 2; Right
// jumps to the first pane of the next tab. Ctrl+d closes the selected pane, while Right then D
// closes panes 4 to 7 of tab 1, leaving five panes with the former ninth at index 4. Inside the
// prompt, Ctrl+c types a plain c, Backspace removes the d to give 'qc', and Enter with nothing
// typed keeps the prompt open.
TEST(TrackTuiKeys, MapsKeysAndMouseToViewOperations) {
    const Instant t0{};
    struct Case {
        std::vector<term::Event> events;
        std::string want;
    };
    // 9 panes of 30 lines on 50 rows: 4 panes a tab, text height 10, bottom 20.
    const std::string start = "panes=9 sel=0 tab=0 exp=false scroll0=- prompt=false input='' capture=true";
    // Up from following steps from 20 to 19, PageUp moves one text height to 10, and Home goes to
    // 0. Going back down to 20, or pressing End, resumes following, which shows as "-". The wheel
    // selects the pane under the pointer, since row 14 lies in the second pane. A left press or
    // drag at column 78 of the first text row scrolls pane 0 to the top, other buttons do nothing,
    // and the open prompt swallows mouse events.
    const std::vector<Case> cases = {
        {{key(KeyCode::Tab)}, "panes=9 sel=1 tab=0 exp=false scroll0=- prompt=false input='' capture=true"},
        {{ch(U'j'), ch(U'j', key_mod::CTRL)}, "panes=9 sel=2 tab=0 exp=false scroll0=- prompt=false input='' capture=true"},
        {{key(KeyCode::BackTab)}, "panes=9 sel=8 tab=2 exp=false scroll0=- prompt=false input='' capture=true"},
        {{ch(U'k')}, "panes=9 sel=8 tab=2 exp=false scroll0=- prompt=false input='' capture=true"},
        {{key(KeyCode::Right)}, "panes=9 sel=4 tab=1 exp=false scroll0=- prompt=false input='' capture=true"},
        {{key(KeyCode::Right), key(KeyCode::Left)}, start},
        {{key(KeyCode::Up)}, "panes=9 sel=0 tab=0 exp=false scroll0=19 prompt=false input='' capture=true"},
        {{key(KeyCode::Up, key_mod::CTRL), key(KeyCode::Up)},
         "panes=9 sel=0 tab=0 exp=false scroll0=18 prompt=false input='' capture=true"},
        {{key(KeyCode::Up), key(KeyCode::Down, key_mod::CTRL)}, start},
        {{key(KeyCode::PageUp)}, "panes=9 sel=0 tab=0 exp=false scroll0=10 prompt=false input='' capture=true"},
        {{key(KeyCode::PageUp), key(KeyCode::PageDown)}, start},
        {{key(KeyCode::Home)}, "panes=9 sel=0 tab=0 exp=false scroll0=0 prompt=false input='' capture=true"},
        {{key(KeyCode::Home), key(KeyCode::End)}, start},
        {{ch(U'f')}, "panes=9 sel=0 tab=0 exp=true scroll0=- prompt=false input='' capture=true"},
        {{ch(U'f'), key(KeyCode::Esc)}, start},
        {{key(KeyCode::Esc)}, start},
        {{ch(U'd', key_mod::CTRL)}, "panes=8 sel=0 tab=0 exp=false scroll0=- prompt=false input='' capture=true"},
        {{key(KeyCode::Right), ch(U'D')}, "panes=5 sel=4 tab=1 exp=false scroll0=- prompt=false input='' capture=true"},
        {{ch(U'c')}, start},
        {{ch(U'x'), key(KeyCode::F, key_mod::NONE), key(KeyCode::Insert)}, start},
        {{ch(U'a')}, "panes=9 sel=0 tab=0 exp=false scroll0=- prompt=true input='' capture=true"},
        {{ch(U'a'), ch(U'q'), ch(U'c', key_mod::CTRL), ch(U'd'), key(KeyCode::Backspace), key(KeyCode::Tab)},
         "panes=9 sel=0 tab=0 exp=false scroll0=- prompt=true input='qc' capture=true"},
        {{ch(U'a'), ch(U'x'), key(KeyCode::Esc)}, start},
        {{ch(U'a'), key(KeyCode::Enter)}, "panes=9 sel=0 tab=0 exp=false scroll0=- prompt=true input='' capture=true"},
        {{MouseEvent{term::MouseKind::ScrollUp, term::MouseButton::None, 5, 14}},
         "panes=9 sel=1 tab=0 exp=false scroll0=- prompt=false input='' capture=true"},
        {{MouseEvent{term::MouseKind::Down, term::MouseButton::Left, 78, 1}},
         "panes=9 sel=0 tab=0 exp=false scroll0=0 prompt=false input='' capture=true"},
        {{MouseEvent{term::MouseKind::Down, term::MouseButton::Right, 78, 1},
          MouseEvent{term::MouseKind::Moved, term::MouseButton::None, 78, 1},
          MouseEvent{term::MouseKind::Up, term::MouseButton::Left, 78, 1}},
         start},
        {{MouseEvent{term::MouseKind::Drag, term::MouseButton::Left, 78, 1}},
         "panes=9 sel=0 tab=0 exp=false scroll0=0 prompt=false input='' capture=true"},
        {{ch(U'a'), MouseEvent{term::MouseKind::Down, term::MouseButton::Left, 78, 1}},
         "panes=9 sel=0 tab=0 exp=false scroll0=- prompt=true input='' capture=true"},
    };
    // Every case gets a fresh tracker with nine followed pods and 30 lines in the first, so no
    // case affects another.
    for (const auto& c : cases) {
        Fixture f;
        for (int i = 0; i < 9; ++i) f.app->follow_initial_pod(pod(fmt::format("p{}", i)));
        for (int j = 0; j < 30; ++j) f.app->state.push_line("web/p0", fmt::format("line {}", j));
        // lay_out runs before the first event and again after each, so every event sees the
        // geometry of the panes as they now are.
        f.app->lay_out(tty::Size{80, 50});
        std::string trace;
        for (const auto& event : c.events) {
            // The mouse-toggle callback always succeeds here, and none of these events may end the
            // loop.
            const auto outcome = f.app->handle_event(event, t0, [](bool) -> Status { return {}; });
            EXPECT_EQ(outcome, TrackTui::Outcome::Continue) << term::to_string(event);
            f.app->lay_out(tty::Size{80, 50});
            trace += term::to_string(event) + " ";
        }
        EXPECT_EQ(describe(*f.app), c.want) << trace;
        EXPECT_TRUE(f.app->shared->running->load()) << trace;
    }
}

// q quits with or without Alt or Ctrl, and so does Ctrl+c, but plain c and capital Q do not; with
// the prompt open no key quits and running stays set.
TEST(TrackTuiKeys, QuitsOnQAndCtrlCOnlyOutsideThePrompt) {
    struct Case {
        KeyEvent key;
        bool quits;
    };
    const std::vector<Case> cases = {
        {ch(U'q'), true},
        {ch(U'q', key_mod::ALT), true},
        {ch(U'q', key_mod::CTRL), true},
        {ch(U'c', key_mod::CTRL), true},
        {ch(U'c'), false},
        {ch(U'Q'), false},
    };
    for (const auto& c : cases) {
        Fixture f;
        const auto outcome = f.app->handle_event(c.key, Instant{}, [](bool) -> Status { return {}; });
        EXPECT_EQ(outcome == TrackTui::Outcome::Quit, c.quits) << term::to_string(c.key);
        // Quitting also clears the shared running flag.
        EXPECT_EQ(f.app->shared->running->load(), !c.quits) << term::to_string(c.key);

        Fixture in_prompt;
        in_prompt.app->state.open_prompt();
        EXPECT_EQ(in_prompt.app->handle_event(c.key, Instant{}, [](bool) -> Status { return {}; }),
                  TrackTui::Outcome::Continue);
        EXPECT_TRUE(in_prompt.app->shared->running->load());
    }
}

// The toggle flips mouse_capture and asks the terminal for the new mode; a failed request neither
// undoes the flip nor stops the next toggle.
TEST(TrackTuiKeys, MTogglesMouseReportingAndIgnoresItsFailure) {
    Fixture f;
    std::vector<bool> calls;
    const auto failing = [&calls](bool on) -> Status {
        calls.push_back(on);
        return fail("Broken pipe (os error 32)");
    };
    f.app->handle_event(ch(U'm'), Instant{}, failing);
    EXPECT_FALSE(f.app->state.mouse_capture);
    f.app->handle_event(ch(U'm'), Instant{}, failing);
    EXPECT_TRUE(f.app->state.mouse_capture);
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
}

// The first a opens the prompt, so the next three keys type "ap(", which is not a valid
// expression.
TEST(TrackTuiPatterns, EnterAddsThePatternToEveryLaterDiscoveryAndFollowsWhatItFinds) {
    Fixture f({pod("api-7", "shop")});
    for (const auto& event : std::vector<term::Event>{ch(U'a'), ch(U'a'), ch(U'p'), ch(U'('), key(KeyCode::Enter)})
        f.app->handle_event(event, Instant{}, [](bool) -> Status { return {}; });
    // Discovery and spawning run off the calling thread, so the test waits for the spawn and then
    // briefly for the event sent after it.
    ASSERT_TRUE(f.spawner->wait_for(1));
    std::this_thread::sleep_for(20ms);  // the PodAdded follows the spawn

    const auto calls = f.discovery->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].size(), 1u) << "the new pattern is listed alone";
    const PodPatterns regexes = f.app->shared->clone_regexes();
    ASSERT_EQ(regexes.size(), 2u);
    EXPECT_EQ(regexes[0]->pattern(), "p");
    EXPECT_EQ(regexes[1]->pattern(), calls[0][0]);
    // Because the subject is upper case, this match also shows that the new pattern ignores case.
    EXPECT_TRUE(RE2::PartialMatch("x-AP(-1", *regexes[1])) << "an invalid expression is taken literally";

    // Queued events reach the state only through drain_events. After it runs, the found pod has a
    // pane keyed namespace/name, and Enter has closed the prompt.
    f.app->drain_events();
    ASSERT_EQ(f.app->state.panes.size(), 1u);
    EXPECT_EQ(f.app->state.panes[0].key, "shop/api-7");
    EXPECT_FALSE(f.app->state.input_mode);
}

// Lines of a pod as its stream hands them on: into the pod's box, with a
// notice when none is on its way.
void send_lines(const Sender<TrackEvent>& tx, const std::shared_ptr<PendingLines>& box, const std::string& key,
                const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        if (box->put(line)) tx.send(LogLines{key, box});
}

// Each call to this helper gives a fresh box, while the loop test reuses one box for both of its
// sends.
std::shared_ptr<PendingLines> new_box() { return std::make_shared<PendingLines>(MAX_PANE_LINES); }

// Only the initial pod goes through the spawner, and each PodAdded event brings its own alive
// flag. A repeat for a key that already has a pane swaps in the new flag instead of adding a
// second pane.
TEST(TrackTuiEvents, PanesTakePaletteColoursInTurnAndDuplicatesTakeNone) {
    Fixture f;
    f.app->follow_initial_pod(pod("a"));
    const Sender<TrackEvent>& tx = f.app->shared->sender;
    // A second stream for "a" (its first one ended): the pane stays and
    // now stops the new stream when closed.
    const AliveFlag restarted = make_alive_flag();
    tx.send(PodAdded{pod("a"), restarted});
    send_lines(tx, new_box(), "web/a", {"one"});
    // Lines for a key with no pane are dropped.
    send_lines(tx, new_box(), "web/missing", {"dropped"});
    tx.send(PodAdded{pod("b"), make_alive_flag()});
    send_lines(tx, new_box(), "web/b", {"two"});
    // a, b and c0 to c7 make ten panes, so the eight-colour palette wraps at pane 8.
    for (int i = 0; i < 8; ++i) tx.send(PodAdded{pod(fmt::format("c{}", i)), make_alive_flag()});
    f.app->drain_events();

    const Theme theme;
    ASSERT_EQ(f.app->state.panes.size(), 10u);
    EXPECT_EQ(f.app->state.panes[0].color, theme.pod_colors[0]);
    EXPECT_EQ(f.app->state.panes[1].color, theme.pod_colors[1]);
    EXPECT_EQ(f.app->state.panes[8].color, theme.pod_colors[0]) << "the palette wraps after eight";
    EXPECT_EQ(f.app->state.panes[9].color, theme.pod_colors[1]);
    EXPECT_EQ(f.app->state.panes[0].lines.size(), 1u);
    EXPECT_EQ(f.app->state.panes[1].lines[0], "two");
    EXPECT_EQ(f.app->state.panes[0].alive, restarted);
    EXPECT_EQ(f.spawner->spawned_keys(), (std::vector<std::string>{"web/a"}))
        << "only the initial pod is spawned by the interface";
    EXPECT_TRUE(f.app->shared->streaming_keys->contains("web/a"));
}

// A terminal whose input is a script: each step runs when the loop waits for
// an event and says what the wait returns.
class ScriptedTerminal final : public LoopTerminal {
public:
    using Step = std::function<Result<std::optional<term::Event>>()>;
    ScriptedTerminal(tty::Size size, std::vector<Step> steps) : size_(size), steps_(std::move(steps)) {}

    // Setting fail_size_ makes every size query fail, and the loop must return that error.
    Result<tty::Size> size() override {
        if (fail_size_) return fail("Inappropriate ioctl for device (os error 25)");
        return size_;
    }
    // Renders into a fresh off-screen buffer of the scripted size and keeps the text rows of each
    // frame, one entry per draw.
    Status draw(const kx::tui::TuiApp& app) override {
        term::Buffer buffer(term::Rect{0, 0, size_.columns, size_.rows});
        term::Frame frame{buffer};
        app.render(frame);
        screens.push_back(buffer.lines());
        return {};
    }
    // Also checks that the loop polls with a 50 ms timeout. Once the script is used up the wait
    // fails, so a script without a quit still ends the loop.
    Result<std::optional<term::Event>> next_event(int timeout_ms) override {
        EXPECT_EQ(timeout_ms, 50);
        if (next_ == steps_.size()) return fail("script ran out");
        return steps_[next_++]();
    }
    // Records each mouse-mode request and always succeeds.
    Status set_mouse(bool on) override {
        mouse.push_back(on);
        return {};
    }

    std::vector<std::vector<std::string>> screens;
    std::vector<bool> mouse;
    bool fail_size_ = false;

private:
    tty::Size size_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
};

// The first line is queued before the loop starts, and more lines are sent from inside the second
// wait. Each wait follows a draw, so four steps give four screens: screens 0 and 1 show "first",
// screen 2 shows the lines sent during the second wait, and the quit on step four leaves no fifth
// draw.
TEST(TrackerLoop, AppliesEveryQueuedLineBeforeEachDrawAndQuitsCleanly) {
    Fixture f;
    const Sender<TrackEvent> tx = f.app->shared->sender;
    const auto box = new_box();
    tx.send(PodAdded{pod("api-1"), make_alive_flag()});
    send_lines(tx, box, "web/api-1", {"first"});
    const auto nothing = []() -> Result<std::optional<term::Event>> { return std::optional<term::Event>{}; };
    ScriptedTerminal terminal(
        tty::Size{16, 5},
        {
            nothing,
            [&]() -> Result<std::optional<term::Event>> {
                send_lines(tx, box, "web/api-1", {"second", "third"});
                return std::optional<term::Event>{};
            },
            [] { return Result<std::optional<term::Event>>(std::optional<term::Event>{ch(U'm')}); },
            [] { return Result<std::optional<term::Event>>(std::optional<term::Event>{ch(U'q')}); },
        });

    // Quitting ends the loop successfully and clears the running flag, and the single m asked once
    // for mouse mode off.
    EXPECT_TRUE(run_loop(*f.app, terminal));
    EXPECT_FALSE(f.app->shared->running->load());
    EXPECT_EQ(terminal.mouse, (std::vector<bool>{false}));
    ASSERT_EQ(terminal.screens.size(), 4u);
    EXPECT_EQ(terminal.screens[0], (std::vector<std::string>{
                                       "┌ web/api-1 ───┐",
                                       "│first         │",
                                       "│              │",
                                       "└──────────────┘",
                                       " Tab: switch  ↑↓",
                                   }));
    // The pane follows its tail, so with two text rows the oldest of the three lines scrolls out.
    EXPECT_EQ(terminal.screens[2], (std::vector<std::string>{
                                       "┌ web/api-1 ───┐",
                                       "│second        │",
                                       "│third         │",
                                       "└──────────────┘",
                                       " Tab: switch  ↑↓",
                                   }));
    // Of the 5 rows, 1 goes to the hint bar and leaves 4 for content; the pane's two borders then
    // leave 2 for text.
    EXPECT_EQ(f.app->content_height, 4u);
    EXPECT_EQ(f.app->view_height, 2u);
}

// A failing size query or a failing event wait ends the loop with that error and clears the
// running flag.
TEST(TrackerLoop, TerminalErrorsEndTheLoopAndStopTheThreads) {
    {
        Fixture f;
        // The empty script would fail with its own message, so getting the size error shows that
        // the size is read before the first wait.
        ScriptedTerminal terminal(tty::Size{16, 5}, {});
        terminal.fail_size_ = true;
        const Status result = run_loop(*f.app, terminal);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "Inappropriate ioctl for device (os error 25)");
        EXPECT_FALSE(f.app->shared->running->load());
    }
    {
        Fixture f;
        ScriptedTerminal terminal(tty::Size{16, 5}, {[]() -> Result<std::optional<term::Event>> {
                                      return fail("terminal input closed");
                                  }});
        const Status result = run_loop(*f.app, terminal);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "terminal input closed");
        EXPECT_FALSE(f.app->shared->running->load());
    }
}

}  // namespace
}  // namespace kx::kube::track::tui
