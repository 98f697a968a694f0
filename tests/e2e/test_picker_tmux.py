"""The single-choice picker as a real terminal shows it (tmux): 25
candidates, a page of ten with markers beyond it, the page following the
cursor, typing narrowing the list, and the answer line left behind."""

import os
import shlex
import shutil
import subprocess
import time

import pytest

from conftest import clean_env, kestrix_path
from packages_helpers import fake_uv_with_versions, uv_project

HELP = "↑↓ to move, enter to select, type to filter"
NAMES = [f"django-app-{i:02d}" for i in range(1, 26)]


class Tmux:
    def __init__(self):
        if not shutil.which("tmux"):
            pytest.skip("tmux is not installed")
        self.socket = f"kx-picker-{os.getpid()}"

    def tmux(self, *args: str) -> str:
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], check=True,
                              capture_output=True, text=True).stdout

    def screen(self) -> list[str]:
        lines = self.tmux("capture-pane", "-p", "-t", "picker").split("\n")
        while lines and not lines[-1].strip():
            lines.pop()
        return [line.rstrip() for line in lines]

    def wait_for(self, predicate, timeout: float = 10) -> list[str]:
        deadline = time.monotonic() + timeout
        while True:
            lines = self.screen()
            if predicate(lines) or time.monotonic() > deadline:
                return lines
            time.sleep(0.05)

    def keys(self, *keys: str):
        self.tmux("send-keys", "-t", "picker", *keys)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


@pytest.fixture
def tmux():
    t = Tmux()
    yield t
    t.close()


def test_picker_pages_markers_and_filter_on_a_real_terminal(tmux, fakes, workdir):
    uv_project(workdir)
    listing = "Package Version\n------- -------\n" + "".join(f"{n} 1.0\n" for n in NAMES)
    fake_uv_with_versions(fakes, listing, {})
    env = clean_env(fakes.bin, NO_SPINNER="1")
    exports = " ".join(f"{k}={shlex.quote(v)}" for k, v in env.items() if k in ("PATH", "TERM", "NO_SPINNER"))
    command = f"cd {shlex.quote(str(workdir))} && env {exports} {shlex.quote(kestrix_path())} update app; echo status=$?"
    tmux.tmux("new-session", "-d", "-x", "80", "-y", "24", "-s", "picker", "bash", "--norc", "--noprofile", "-c",
              command + "; sleep 60")

    first = tmux.wait_for(lambda lines: HELP in lines)
    assert first == (["? Select a package:", "> django-app-01"]
                     + [f"  django-app-{i:02d}" for i in range(2, 10)]
                     + ["v django-app-10", HELP]), first

    for _ in range(12):
        tmux.keys("Down")
    moved = tmux.wait_for(lambda lines: "> django-app-13" in lines)
    assert moved == (["? Select a package:", "^ django-app-04"]
                     + [f"  django-app-{i:02d}" for i in range(5, 13)]
                     + ["> django-app-13", HELP]), moved

    tmux.keys("-l", "2")
    narrowed = tmux.wait_for(lambda lines: lines and lines[0] == "? Select a package: 2")
    # Names holding a "2" in order after nothing else: 02, 12, 20-25; the cursor back on the first.
    assert narrowed == ["? Select a package: 2", "> django-app-02", "  django-app-12"] + [
        f"  django-app-{i:02d}" for i in range(20, 26)] + [HELP], narrowed

    tmux.keys("-l", "4")
    tmux.wait_for(lambda lines: lines and lines[0] == "? Select a package: 24")
    tmux.keys("Enter")
    done = tmux.wait_for(lambda lines: any(line.startswith("status=") for line in lines))
    assert done == ["? Select a package: django-app-24", "status=0"], done
    assert [c for c in fakes.calls("uv") if c[0] == "lock"] == [["lock", "--upgrade-package", "django-app-24"]]
