"""The sectioned progress display on a real terminal (tmux): jobs that end in
random order each leave their own final line exactly once and whole (wrapped
when wider than the terminal), also when the terminal is made narrower while
the display runs; results from outside draw only text; the cursor is visible
again at the end.

Runs the bench/progress_demo driver; it is built on first use unless
KX_PROGRESS_DEMO names an already built one.
"""

import os
import re
import shutil
import subprocess
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
RULE = "─" * 40
FRAMES = "⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏"


@pytest.fixture(scope="session")
def progress_demo() -> str:
    given = os.environ.get("KX_PROGRESS_DEMO")
    if given:
        return given
    if not shutil.which("cmake") or not shutil.which("ninja"):
        pytest.skip("cmake and ninja are needed to build the progress demo")
    # The unit-test build of scripts/test already holds the libraries; reuse
    # it when it is there rather than compiling them all again.
    build = ROOT / "build" / "test"
    if (build / "CMakeCache.txt").exists():
        configure = ["-DKX_BUILD_BENCH=ON"]
    else:
        build = ROOT / "build" / "progress-demo"
        configure = ["-G", "Ninja", "-DKX_BUILD_BENCH=ON", "-DKX_BUILD_MODULE=OFF", "-DKX_BUILD_TESTS=OFF",
                     "-DCMAKE_BUILD_TYPE=Release"]
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *configure], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", str(build), "--target", "progress_demo",
                    "-j", os.environ.get("KESTRIX_JOBS", "2")], check=True, capture_output=True)
    return str(build / "bench" / "progress_demo")


class Tmux:
    """One private tmux server with one window running a command."""

    def __init__(self, name: str):
        if not shutil.which("tmux"):
            pytest.skip("tmux is not installed")
        self.socket = f"kx-progress-{os.getpid()}-{name}"

    def tmux(self, *args: str) -> str:
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], check=True,
                              capture_output=True, text=True).stdout

    def start(self, command: str, cols: int, rows: int):
        # The shell stays after the demo so the pane can still be read.
        self.tmux("new-session", "-d", "-x", str(cols), "-y", str(rows), "-s", "demo",
                  f"{command}; echo EXIT=$?; exec sleep 120")

    def screen(self, history: bool = False) -> list[str]:
        """The pane's rows (after the scrolled-off ones, with `history`),
        trailing blank rows dropped."""
        extra = ["-S", "-"] if history else []
        rows = self.tmux("capture-pane", "-p", *extra, "-t", "demo").split("\n")
        while rows and not rows[-1]:
            rows.pop()
        return rows

    def wait_for(self, pattern: str, timeout: float = 30) -> list[str]:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            rows = self.screen()
            if any(re.search(pattern, r) for r in rows):
                return rows
            time.sleep(0.1)
        raise AssertionError(f"{pattern!r} never appeared:\n" + "\n".join(self.screen()))

    def cursor(self) -> tuple[bool, int, int]:
        flag, x, y = self.tmux("display-message", "-p", "-t", "demo",
                               "#{cursor_flag} #{cursor_x} #{cursor_y}").split()
        return flag == "1", int(x), int(y)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


@pytest.fixture
def tmux(request):
    t = Tmux(request.node.name)
    yield t
    t.close()


def wrapped(line: str, cols: int) -> list[str]:
    """The rows a terminal `cols` wide shows for one line."""
    return [line[at:at + cols] for at in range(0, max(len(line), 1), cols)]


def expected_block(sections: int, items: int, cols: int | None = None) -> list[str]:
    lines, index = [], 0
    for s in range(sections):
        lines.append(f"Pods matching 'service-{s}'")
        for i in range(items):
            name = f"service-{s}-deployment-{i:02}-7f9c"
            lines.append(f"[{i + 1}/{items}] [{name}]: registry.example/{name}:v{index}")
            index += 1
        if s + 1 < sections:
            lines.append(RULE)
    if cols is not None:
        lines = [row for line in lines for row in wrapped(line, cols)]
    return lines


def results_in_order(sections: int, items: int) -> list[str]:
    names = [f"service-{s}-deployment-{i:02}-7f9c" for s in range(sections) for i in range(items)]
    return [f"registry.example/{n}:v{k}" for k, n in enumerate(names)]


def test_thirty_six_lines_ending_in_random_order_each_show_their_own_result_once(tmux, progress_demo):
    tmux.start(f"{progress_demo} 3 12 1500 7", cols=110, rows=60)
    # While it runs, lines are still animating: some frame is on screen.
    running = tmux.wait_for(f"[{FRAMES}]", timeout=10)
    assert any(r.startswith("Pods matching 'service-0'") for r in running)
    tmux.wait_for(r"^EXIT=\d+")
    rows = tmux.screen(history=True)
    block = expected_block(3, 12)
    assert rows[:len(block)] == block
    after = rows[len(block):]
    assert after[:37] == results_in_order(3, 12) + ["done: 36 results"]
    assert after[37] == "EXIT=0"
    assert not any(f in "".join(rows) for f in FRAMES)
    visible, x, y = tmux.cursor()
    assert visible


def test_narrowing_the_terminal_while_it_runs_leaves_each_line_once(tmux, progress_demo):
    tmux.start(f"{progress_demo} 2 12 2500 3", cols=120, rows=100)
    tmux.wait_for(f"[{FRAMES}]", timeout=10)
    time.sleep(0.5)
    tmux.tmux("resize-window", "-t", "demo", "-x", "50", "-y", "100")
    # Only the visible rows: on narrowing, tmux re-wraps the old block and
    # pushes what no longer fits above the cursor into its scrollback, which
    # no program can rewrite. The screen itself must hold the block once,
    # every result whole over two rows.
    rows = tmux.wait_for(r"^EXIT=\d+")
    block = expected_block(2, 12, cols=50)
    assert len(block) > 2 * 12 + 3
    assert rows[:len(block)] == block, "\n".join(rows)
    for line in expected_block(2, 12):
        assert sum(r == line[:50] for r in rows[:len(block)]) == 1, line


def test_results_from_outside_draw_only_text(tmux, progress_demo):
    """A result holding a title change, a cursor hide and a screen clear
    shows as its text (its colour kept); the pane keeps its title and the
    cursor is visible at the end."""
    suffix = r"\033]2;pwned\007\033[?25l\033[2J\033P1$r\033\\\033[31m!\033[0m"
    tmux.start(f"{progress_demo} 1 3 300 5 -1 \"$(printf '{suffix}')\"", cols=100, rows=30)
    title = tmux.tmux("display-message", "-p", "-t", "demo", "#{pane_title}").strip()
    rows = tmux.wait_for(r"^EXIT=\d+")
    block = [line + "!" if "registry" in line else line for line in expected_block(1, 3)]
    assert rows[:len(block)] == block, "\n".join(rows)
    assert "EXIT=0" in rows
    assert tmux.tmux("display-message", "-p", "-t", "demo", "#{pane_title}").strip() == title != "pwned"
    visible, _, _ = tmux.cursor()
    assert visible


def test_a_failing_job_ends_with_the_internal_error_and_a_visible_cursor(tmux, progress_demo):
    tmux.start(f"{progress_demo} 1 5 300 1 2", cols=100, rows=30)
    rows = tmux.wait_for(r"^EXIT=\d+")
    assert "internal error: worker thread panicked" in rows
    assert "EXIT=70" in rows
    # The other four lines still show their results; the failed one its label.
    finished = [r for r in rows if r.startswith("[") and "registry.example" in r]
    assert len(finished) == 4
    visible, x, _ = tmux.cursor()
    assert visible
