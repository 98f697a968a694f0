"""The full-screen tracker of `kube track`, driven in tmux with a fake
kubectl: panes and titles, the keys, adding a pattern, mouse capture, a
hostile pod, and the terminal given back after quitting or a signal."""

import signal
import subprocess
import time

import pytest

from kube_helpers import Cluster, cluster, wait_until  # noqa: F401 (fixture)
from kube_tui_helpers import BEFORE, TrackerTmux, env_for, log_client_running, numbered_lines


@pytest.fixture
def tracker(fakes, workdir):
    sessions = []

    def make(cols: int = 80, rows: int = 26) -> TrackerTmux:
        session = TrackerTmux(env_for(fakes), workdir, cols, rows)
        sessions.append(session)
        return session

    yield make
    for session in sessions:
        session.close()


def five_web_pods(cluster, lines: int = 40):
    cluster.pods(*[("web", f"web-{i}") for i in range(1, 6)], ("shop", "api-9"))
    for i in range(1, 6):
        cluster.logs(f"web-{i}", numbered_lines(lines))


def test_shows_one_bordered_pane_per_pod_with_its_newest_lines(cluster, tracker):
    cluster.pods(("web", "web-1"), ("web", "web-2"), ("kube-system", "dns"))
    cluster.logs("web-1", numbered_lines(3))
    cluster.logs("web-2", numbered_lines(30))
    t = tracker(cols=50, rows=26)
    t.start("kube", "track", "web")
    expected = [
        "┌ web/web-1 ─────────────────────────────────────┐",
        "│web-1 line 1                                    │",
        "│web-1 line 2                                    │",
        "│web-1 line 3                                    │",
        "│                                                │",
        "│                                                │",
        "│                                                │",
        "│                                                │",
        "│                                                │",
        "│                                                │",
        "│                                                │",
        "│                                                │",
        "└────────────────────────────────────────────────┘",
        "┌ web/web-2 ─────────────────────────────────────┐",
        "│web-2 line 21                                   ▲",
        "│web-2 line 22                                   ║",
        "│web-2 line 23                                   ║",
        "│web-2 line 24                                   ║",
        "│web-2 line 25                                   ║",
        "│web-2 line 26                                   ║",
        "│web-2 line 27                                   █",
        "│web-2 line 28                                   █",
        "│web-2 line 29                                   █",
        "│web-2 line 30                                   ▼",
        "└────────────────────────────────────────────────┘",
        " Tab: switch  ↑↓: scroll  End: follow  f: expand",
    ]
    t.wait_for(lambda screen: screen == expected, "both panes with their newest lines")


def test_keys_select_scroll_page_and_expand_panes(cluster, tracker):
    five_web_pods(cluster)
    t = tracker()  # 25 rows of panes: two a tab, three tabs
    t.start("kube", "track", "web")
    t.wait_text(r"web-2 line 40")
    assert t.titles() == ["web/web-1", "web/web-2"]
    assert t.hint_bar().startswith(" [1/3]  ←→: tabs  Tab: switch")

    t.keys("Tab", "Up")  # the second pane is selected and scrolls
    t.wait_text(r"web/web-2 \[SCROLLED\]")
    assert t.titles() == ["web/web-1", "web/web-2 [SCROLLED]"]
    t.keys("End")
    t.wait_for(lambda s: t.titles() == ["web/web-1", "web/web-2"], "web-2 following again")

    t.keys("j")  # on to the third pane, which is on the second tab
    t.wait_for(lambda s: t.titles() == ["web/web-3", "web/web-4"], "the second tab")
    assert t.hint_bar().startswith(" [2/3]")
    t.keys("k", "k")
    t.wait_for(lambda s: t.titles() == ["web/web-1", "web/web-2"], "the first tab again")

    # PageUp moves one text height (25 / 2 - 2 = 10 rows) up from the bottom.
    t.keys("PageUp")
    screen = t.wait_text(r"web/web-1 \[SCROLLED\]")
    assert screen[1] == "│web-1 line 21" + " " * 65 + "▲"

    t.keys("Right", "Right")
    t.wait_for(lambda s: t.titles() == ["web/web-5"], "the last tab")
    assert t.hint_bar().startswith(" [3/3]")
    t.keys("Left")
    t.wait_for(lambda s: t.titles() == ["web/web-3", "web/web-4"], "the middle tab")

    t.keys("f")  # the selected pane (web-3) alone, full height
    screen = t.wait_for(lambda s: t.titles() == ["web/web-3"], "web-3 expanded")
    assert screen[23] == "│web-3 line 40" + " " * 65 + "▼"
    assert "f: collapse" in t.hint_bar()
    t.keys("Escape")
    t.wait_for(lambda s: t.titles() == ["web/web-3", "web/web-4"], "collapsed by Esc")

    # The mouse wheel over the lower pane scrolls it and selects it.
    t.type("\x1b[<64;10;18M")
    t.wait_for(lambda s: t.titles() == ["web/web-3", "web/web-4 [SCROLLED]"], "web-4 scrolled by the wheel")
    t.keys("Down", "Down", "Down")
    t.wait_for(lambda s: t.titles() == ["web/web-3", "web/web-4"], "web-4 back at the bottom")


def test_closing_panes_and_tabs_stops_their_streams_for_good(cluster, tracker, fakes):
    five_web_pods(cluster)
    # web-1 keeps printing, so its stream notices the close at the next line.
    cluster.logs("web-1", 'while true; do echo "$name tick"; sleep 0.1; done\n')
    t = tracker()
    t.start("kube", "track", "web")
    t.wait_text(r"web-2 line 40")

    t.keys("d")
    t.wait_for(lambda s: t.titles() == ["web/web-2", "web/web-3"], "web-1 closed")
    assert wait_until(lambda: not log_client_running(fakes, "web-1"), 5), \
        "the closed pane's client was not stopped"
    time.sleep(6)  # a re-discovery (every 5 s) finds web-1 again but must not follow it
    assert cluster.runs("web-1") == 1
    assert t.titles() == ["web/web-2", "web/web-3"]

    t.keys("D")
    t.wait_for(lambda s: t.titles() == ["web/web-4", "web/web-5"], "the first tab closed")
    assert t.hint_bar().startswith(" Tab: switch"), "one tab left: no tab hints"
    t.keys("D")
    screen = t.wait_for(lambda s: t.titles() == [], "every pane closed")
    assert screen[:25] == [""] * 25
    assert screen[25].startswith(" Tab: switch  ↑↓: scroll")
    t.keys("d", "Up", "f", "Tab")  # nothing left to act on
    time.sleep(0.3)
    assert t.titles() == []


def test_a_pattern_added_at_the_prompt_brings_in_its_pods(cluster, tracker):
    five_web_pods(cluster, lines=3)
    cluster.logs("api-9", numbered_lines(2))
    t = tracker(cols=100)
    t.start("kube", "track", "web-1")
    t.wait_text(r"web-1 line 3")

    t.keys("a")
    t.wait_text(r"^ Pattern: █  Enter: add  Esc: cancel$")
    t.keys("Enter")  # nothing typed: the prompt stays
    t.keys("q", "C-c")  # typed, not quitting
    t.wait_text(r"^ Pattern: qc█")
    t.keys("Escape")
    t.wait_text(r"^ Tab: switch")
    assert t.titles() == ["web/web-1"]

    t.keys("a")
    t.type("ax")
    t.keys("BSpace")
    t.type("pi")
    t.wait_text(r"^ Pattern: api█")
    t.keys("Enter")
    t.wait_for(lambda s: t.titles() == ["web/web-1", "shop/api-9"], "the added pattern's pod")
    t.wait_text(r"api-9 line 2")
    assert t.hint_bar().startswith(" Tab: switch")


def test_mouse_capture_toggles_and_quitting_gives_the_terminal_back(cluster, tracker, fakes):
    cluster.pods(("web", "web-1"))
    # A pod that goes quiet: its client must still end with the tracker.
    cluster.logs("web-1", numbered_lines(5, then="while true; do sleep 0.2; done"))
    t = tracker(cols=140)
    t.start("kube", "track", "web")
    t.wait_text(r"web-1 line 5")
    assert (t.flag("alternate_on"), t.flag("mouse_any_flag"), t.flag("mouse_sgr_flag")) == ("1", "1", "1")
    assert t.flag("cursor_flag") == "0"
    assert t.hint_bar().endswith("m: select text  q: quit")

    t.keys("m")
    t.wait_text(r"m: mouse mode  Ctrl\+↑↓: scroll  q: quit$")
    assert (t.flag("mouse_any_flag"), t.flag("mouse_sgr_flag")) == ("0", "0")
    t.keys("m")
    t.wait_text(r"m: select text  q: quit$")
    assert (t.flag("mouse_any_flag"), t.flag("mouse_sgr_flag")) == ("1", "1")

    t.keys("q")
    screen = t.wait_text(r"^EXIT=")
    assert [line for line in screen if line] == [BEFORE, "✓ Found pods", "EXIT=0"]
    assert (t.flag("alternate_on"), t.flag("mouse_any_flag"), t.flag("mouse_sgr_flag"),
            t.flag("mouse_button_flag"), t.flag("mouse_standard_flag")) == ("0", "0", "0", "0", "0")
    assert t.flag("cursor_flag") == "1"
    settings = t.tty_settings()
    assert " icanon" in settings and " echo" in settings, settings
    assert wait_until(lambda: not log_client_running(fakes, "web-1"), 5), "a quiet pod's client outlived the tracker"


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGHUP])
def test_a_terminating_signal_gives_the_terminal_back(cluster, tracker, sig):
    cluster.pods(("web", "web-1"))
    cluster.logs("web-1", numbered_lines(5))
    t = tracker()
    t.start("kube", "track", "web")
    t.wait_text(r"web-1 line 5")
    import os
    os.kill(t.kestrix_pid(), sig)
    screen = t.wait_text(r"^EXIT=")
    assert f"EXIT={128 + sig}" in screen
    assert BEFORE in screen
    assert (t.flag("alternate_on"), t.flag("mouse_any_flag"), t.flag("cursor_flag")) == ("0", "0", "1")
    settings = t.tty_settings()
    assert " icanon" in settings and " echo" in settings, settings


def test_escape_sequences_from_a_pod_stay_inside_its_pane(cluster, tracker):
    cluster.pods(("web", "evil"), ("web", "calm"))
    cluster.logs("evil", r"""printf 'before\n'
printf '\033]0;owned\007\n'
printf 'x\033[2Jy\033[Hz\n'
printf '\033]52;c;b3duZWQ=\007\n'
printf '\033[31mred\033[0m after\n'
exec sleep 600
""")
    cluster.logs("calm", numbered_lines(2))
    t = tracker(cols=40, rows=14)
    t.start("kube", "track", "evil", "calm", before=r"printf '\033]2;mine\033\\'; ")
    expected = [
        "┌ web/evil ────────────────────────────┐",
        "│before                                │",
        "│                                      │",
        "│xyz                                   │",
        "│                                      │",
        "│red after                             │",
        "│                                      │",
        "│                                      │",
        "│                                      │",
        "│                                      │",
        "│                                      │",
        "│                                      │",
        "└──────────────────────────────────────┘",
        " [1/2]  ←→: tabs  Tab: switch  ↑↓: scrol",
    ]
    t.wait_for(lambda screen: screen == expected, "the pod's text inside its pane and nothing else changed")
    assert t.flag("pane_title") == "mine"
    assert t.tmux("list-buffers") == "", "a pod wrote to the clipboard"
    t.keys("Tab")  # the second pane, on the next tab, is untouched too
    assert t.wait_text(r"calm line 2")[1] == "│calm line 1                           │"


def test_without_a_terminal_to_take_over_it_fails_as_an_internal_error(cluster, kestrix, fakes, workdir):
    cluster.pods(("web", "web-1"))
    cluster.logs("web-1", numbered_lines(5, then="while true; do sleep 0.2; done"))
    result = kestrix("kube", "track", "web", cwd=workdir, env=env_for(fakes), stdin=subprocess.DEVNULL)
    assert result.returncode != 0
    assert b"failed to initialize terminal" in result.stderr
    assert b"\x1b[?1049h" not in result.stdout
    assert wait_until(lambda: not log_client_running(fakes, "web-1"), 5), "a log client outlived the tracker"
