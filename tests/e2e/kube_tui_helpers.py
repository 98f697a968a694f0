"""A tmux session running the full-screen tracker, for the tracker's tests.

The tracker runs inside a shell command that prints a marker line first and
reports the exit status afterwards, so a test can see what the user's
terminal shows once the tracker has ended.
"""

import os
import re
import shutil
import subprocess
import time
import uuid

import pytest

from conftest import kestrix_path
from kube_helpers import shell_quote

BEFORE = "BEFORE-TRACKER"


class TrackerTmux:
    def __init__(self, env: dict[str, str], cwd, cols: int = 80, rows: int = 26):
        if not shutil.which("tmux"):
            pytest.skip("tmux is not installed")
        self.env = env
        self.cwd = cwd
        self.cols = cols
        self.rows = rows
        self.socket = f"kx-tracker-{uuid.uuid4().hex[:8]}"

    def tmux(self, *args: str) -> str:
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], check=True,
                              capture_output=True, text=True, env=self.env).stdout

    def start(self, *args: str, before: str = ""):
        """Runs `kestrix ARGS` after the shell snippet `before` and the marker line."""
        command = " ".join(shell_quote(a) for a in [kestrix_path(), *args])
        script = f"{before}printf '%s\\n' {BEFORE}; {command}; echo EXIT=$?; exec sleep 600"
        # The server gets the test's environment (PATH with the fakes first).
        self.tmux("new-session", "-d", "-x", str(self.cols), "-y", str(self.rows), "-c", str(self.cwd), script)
        self.tmux("set-option", "-g", "set-clipboard", "on")

    def keys(self, *keys: str):
        """tmux key names: "Tab", "Up", "PageUp", "C-c", "q", …"""
        self.tmux("send-keys", "-t", "0", *keys)

    def type(self, text: str):
        """Literal bytes, escape sequences included."""
        self.tmux("send-keys", "-t", "0", "-l", text)

    def screen(self) -> list[str]:
        """The visible screen, each line without trailing blanks."""
        return [line.rstrip() for line in self.tmux("capture-pane", "-p", "-t", "0").split("\n")][: self.rows]

    def flag(self, name: str) -> str:
        return self.tmux("display-message", "-p", "-t", "0", f"#{{{name}}}").strip()

    def wait_for(self, check, what: str, timeout: float = 10.0) -> list[str]:
        """Waits until check(screen) holds; returns that screen."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.screen()
            if check(rows):
                return rows
            if time.monotonic() >= deadline:
                raise AssertionError(f"never saw {what}:\n" + "\n".join(rows))
            time.sleep(0.05)

    def wait_text(self, pattern: str, timeout: float = 10.0) -> list[str]:
        return self.wait_for(lambda rows: any(re.search(pattern, r) for r in rows), repr(pattern), timeout)

    def wait_gone(self, pattern: str, timeout: float = 10.0) -> list[str]:
        return self.wait_for(lambda rows: not any(re.search(pattern, r) for r in rows), f"no {pattern!r}",
                             timeout)

    def titles(self, rows: list[str] | None = None) -> list[str]:
        """The pane titles on screen (or in `rows`, a screen read before), top to bottom."""
        rows = rows if rows is not None else self.screen()
        return [m.group(1) for r in rows if (m := re.match(r"┌ (.*?) ─", r))]

    def hint_bar(self) -> str:
        return self.screen()[self.rows - 1]

    def kestrix_pid(self) -> int:
        shell = self.flag("pane_pid")
        out = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout.split()
        assert out, "kestrix is not running"
        return int(out[0])

    def tty_settings(self) -> str:
        return subprocess.run(["stty", "-a", "-F", self.flag("pane_tty")], capture_output=True, text=True,
                              check=True).stdout

    def close(self):
        # Quit first when the tracker still runs, so it ends its log clients.
        try:
            if subprocess.run(["pgrep", "-P", self.flag("pane_pid")], capture_output=True).returncode == 0:
                self.keys("Escape", "q")
                self.wait_text(r"^EXIT=", timeout=5)
        except (AssertionError, subprocess.CalledProcessError):
            pass
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def numbered_lines(count: int, then: str = "exec sleep 600") -> str:
    """A log snippet for the fake kubectl: "NAME line 1" … "NAME line COUNT",
    then `then` (by default it stays quiet without ending)."""
    return f'for i in $(seq 1 {count}); do echo "$name line $i"; done\n{then}\n'


def log_client_running(fakes, pod: str) -> bool:
    """Whether a fake `kubectl logs` for the pod is running (the fake's own
    path keeps other tests' fakes out)."""
    pattern = f"{fakes.bin}/kubectl logs -f --tail=1000 --namespace=[^ ]* -- {pod}$"
    return subprocess.run(["pgrep", "-f", pattern], capture_output=True).returncode == 0


def env_for(fakes) -> dict[str, str]:
    from conftest import clean_env
    env = clean_env(fakes.bin)
    env["TMPDIR"] = os.environ.get("TMPDIR", "/tmp")
    return env
