"""The full-screen tracker of `kube track`, driven in tmux with a fake
kubectl: panes and titles, the keys, adding a pattern, mouse capture, a
hostile pod, and the terminal given back after quitting or a signal."""

import os
import shutil
import signal
import statistics
import subprocess
import time

import pytest

from kube_api import kube  # noqa: F401 (fixture)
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


@pytest.fixture
def kube_tracker(kube, workdir, tmp_path):
    """A tmux session for the tracker on the test API server, through the real
    client; tmux and sleep are the only other tools it sees."""
    tools = tmp_path / "tools"
    tools.mkdir()
    for tool in ("tmux", "sleep"):
        (tools / tool).symlink_to(shutil.which(tool))
    env = kube.env(extra_path=tools)
    env["TMPDIR"] = os.environ.get("TMPDIR", "/tmp")
    session = TrackerTmux(env, workdir, 80, 26)
    yield session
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
    t.wait_for(lambda s: t.titles(s) == ["web/web-1", "web/web-2"], "web-2 following again")

    t.keys("j")  # on to the third pane, which is on the second tab
    t.wait_for(lambda s: t.titles(s) == ["web/web-3", "web/web-4"], "the second tab")
    assert t.hint_bar().startswith(" [2/3]")
    t.keys("k", "k")
    t.wait_for(lambda s: t.titles(s) == ["web/web-1", "web/web-2"], "the first tab again")

    # PageUp moves one text height (25 / 2 - 2 = 10 rows) up from the bottom.
    t.keys("PageUp")
    screen = t.wait_text(r"web/web-1 \[SCROLLED\]")
    assert screen[1] == "│web-1 line 21" + " " * 65 + "▲"

    t.keys("Right", "Right")
    t.wait_for(lambda s: t.titles(s) == ["web/web-5"], "the last tab")
    assert t.hint_bar().startswith(" [3/3]")
    t.keys("Left")
    t.wait_for(lambda s: t.titles(s) == ["web/web-3", "web/web-4"], "the middle tab")

    t.keys("f")  # the selected pane (web-3) alone, full height
    screen = t.wait_for(lambda s: t.titles(s) == ["web/web-3"], "web-3 expanded")
    assert screen[23] == "│web-3 line 40" + " " * 65 + "▼"
    assert "f: collapse" in t.hint_bar()
    t.keys("Escape")
    t.wait_for(lambda s: t.titles(s) == ["web/web-3", "web/web-4"], "collapsed by Esc")

    # The mouse wheel over the lower pane scrolls it and selects it.
    t.type("\x1b[<64;10;18M")
    t.wait_for(lambda s: t.titles(s) == ["web/web-3", "web/web-4 [SCROLLED]"], "web-4 scrolled by the wheel")
    t.keys("Down", "Down", "Down")
    t.wait_for(lambda s: t.titles(s) == ["web/web-3", "web/web-4"], "web-4 back at the bottom")


def test_closing_panes_and_tabs_stops_their_streams_for_good(cluster, tracker, fakes):
    five_web_pods(cluster)
    # web-1 keeps printing, so its stream notices the close at the next line.
    cluster.logs("web-1", 'while true; do echo "$name tick"; sleep 0.1; done\n')
    t = tracker()
    t.start("kube", "track", "web")
    t.wait_text(r"web-2 line 40")

    t.keys("d")
    t.wait_for(lambda s: t.titles(s) == ["web/web-2", "web/web-3"], "web-1 closed")
    assert wait_until(lambda: not log_client_running(fakes, "web-1"), 5), \
        "the closed pane's client was not stopped"
    time.sleep(6)  # a re-discovery (every 5 s) finds web-1 again but must not follow it
    assert cluster.runs("web-1") == 1
    assert t.titles() == ["web/web-2", "web/web-3"]

    t.keys("D")
    t.wait_for(lambda s: t.titles(s) == ["web/web-4", "web/web-5"], "the first tab closed")
    assert t.hint_bar().startswith(" Tab: switch"), "one tab left: no tab hints"
    t.keys("D")
    screen = t.wait_for(lambda s: t.titles(s) == [], "every pane closed")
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
    t.wait_for(lambda s: t.titles(s) == ["web/web-1", "shop/api-9"], "the added pattern's pod")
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


def test_bad_bytes_deleted_pods_and_pods_that_come_back(kube, kube_tracker):
    s, t = kube.scenario, kube_tracker
    s.add_pod("web", "web-1", lines=[b"one", b"\xffbad", b"three"])
    s.add_pod("web", "web-2", lines=["web-2 up"])
    t.start("kube", "track", "web")
    screen = t.wait_text(r"three")
    assert screen[1:4] == ["│one" + " " * 75 + "│", "│\ufffdbad" + " " * 74 + "│", "│three" + " " * 73 + "│"]
    assert s.streams_started("web", "web-1") == 1, "the bad byte ended the client's run"

    s.delete("web", "web-1")
    time.sleep(12)  # restart delays and listings
    tries = s.streams_started("web", "web-1")
    assert tries <= 2
    time.sleep(4)
    assert s.streams_started("web", "web-1") == tries, "the deleted pod is still being asked for"
    assert t.titles() == ["web/web-1", "web/web-2"] and "│three" in t.screen()[3], "the pane keeps its lines"

    s.add_pod("web", "web-1", lines=["reborn"], rate=5)  # the same name again, printing
    t.wait_text(r"web-1 app line 3", timeout=20)
    assert t.titles() == ["web/web-1", "web/web-2"]
    t.keys("d")  # closing the pane stops the new stream too
    t.wait_for(lambda screen: t.titles(screen) == ["web/web-2"], "web-1 closed")
    assert wait_until(lambda: s.streams_open("web", "web-1") == 0, 3), "the new stream outlived its pane"


def kestrix_rss_kb(pid: int) -> int:
    return int(open(f"/proc/{pid}/status").read().split("VmRSS:")[1].split()[0])


def key_latency(t: TrackerTmux, key: str, shown: str) -> float:
    """Seconds from sending the key until the screen shows `shown`."""
    start = time.monotonic()
    t.keys(key)
    t.wait_text(shown, timeout=10)
    return time.monotonic() - start


def test_a_flooding_pod_cannot_take_the_tracker_down(kube, kube_tracker):
    s, t = kube.scenario, kube_tracker
    s.add_pod("web", "calm", lines=["calm line"])
    s.add_pod("web", "yes")
    s.set_flood("web", "yes", b"y\n")
    t.start("kube", "track", "calm", "yes")
    t.wait_text(r"│y +[▲║█▼]")
    pid = t.kestrix_pid()
    peak, latencies = 0, []
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        latencies.append(key_latency(t, "f", r"f: collapse"))
        latencies.append(key_latency(t, "f", r"f: expand"))
        peak = max(peak, kestrix_rss_kb(pid))
        time.sleep(0.2)
    s.set_flood("web", "yes", None)
    assert peak < 150_000, f"{peak} kB"
    # Each wait polls the screen through tmux, which adds its own time.
    print(f"peak {peak} kB, key presses drawn in {sorted(latencies)}")
    assert statistics.median(latencies) < 0.2, latencies
    assert "calm line" in "\n".join(t.screen())


def test_the_view_follows_what_is_on_screen(cluster, tracker):
    five_web_pods(cluster)
    t = tracker()  # 25 rows of panes: two a tab
    t.start("kube", "track", "web")
    t.wait_text(r"web-2 line 40")

    # Expanded, the pane's text is 23 rows: Up shows one older line at once.
    t.keys("f")
    screen = t.wait_for(lambda s: t.titles(s) == ["web/web-1"], "web-1 expanded")
    assert screen[1].startswith("│web-1 line 18 ")
    t.keys("Up")
    assert t.wait_text(r"web-1 \[SCROLLED\]")[1].startswith("│web-1 line 17 ")
    t.keys("PageUp")
    t.wait_for(lambda s: s[1].startswith("│web-1 line 1 "), "a page of 23 rows up")
    t.keys("End", "Escape")

    # On the last tab, then the terminal grows: 4 panes a tab, 2 tabs.
    t.keys("Right", "Right")
    t.wait_for(lambda s: t.titles(s) == ["web/web-5"], "the last tab")
    t.tmux("resize-window", "-t", "0", "-x", "80", "-y", "60")
    t.rows = 60
    t.wait_for(lambda s: t.titles(s) == ["web/web-5"] and s[59].startswith(" [2/2]"), "the tab of web-5")
    t.keys("d")  # the pane on screen, and no other
    t.wait_for(lambda s: t.titles(s) == ["web/web-1", "web/web-2", "web/web-3", "web/web-4"], "web-5 closed")
