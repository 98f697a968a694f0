"""A fake `kubectl`, for the Kubernetes tests where a fake shows a fault more
simply than the real client against the test API server (kube_api.py), and
a tmux runner that returns the final screen as lines.

The fake reads its behaviour from files under $FAKE_DATA/kube that a test may
change while kestrix runs:
  listing, listing.err, listing.code, listing.sleep   `get pods`
  vanish                                               kubectl removes itself after a listing
  describe/NAME, describe/NAME.code, describe.sleep    `describe pod NAME`
  logs/NAME                                            `logs -f … NAME`: a bash
      snippet; $RUN is the number of this run for the pod (1, 2, …)
Every call is recorded (Fakes.calls("kubectl")); each log run also appends
its number to runs/NAME.
"""

import os
import shutil
import subprocess
import time
import uuid
from pathlib import Path

import pytest

FAKE_KUBECTL = r'''
d="$FAKE_DATA/kube"
case "$1" in
  get)
    [ -f "$d/listing" ] && cat "$d/listing"
    [ -f "$d/listing.err" ] && cat "$d/listing.err" >&2
    # A client that hangs after what it printed, as one waiting for a login.
    [ -f "$d/listing.sleep" ] && exec sleep "$(cat "$d/listing.sleep")"
    # A client that is gone once it has listed the pods.
    [ -f "$d/vanish" ] && mv "$0" "$0.off"
    exit "$(cat "$d/listing.code" 2>/dev/null || echo 0)"
    ;;
  describe)
    name="${@: -1}"  # the last argument: the pod name
    [ -f "$d/describe.sleep" ] && sleep "$(cat "$d/describe.sleep")"
    [ -f "$d/describe/$name.sleep" ] && sleep "$(cat "$d/describe/$name.sleep")"
    [ -f "$d/describe/$name" ] && cat "$d/describe/$name"
    exit "$(cat "$d/describe/$name.code" 2>/dev/null || echo 0)"
    ;;
  logs)
    name="${@: -1}"
    mkdir -p "$d/runs"
    echo x >> "$d/runs/$name"
    RUN=$(wc -l < "$d/runs/$name")
    RUN=$((RUN + 0))
    [ -f "$d/logs/$name" ] && . "$d/logs/$name"
    exit 0
    ;;
esac
exit 64
'''


class Cluster:
    """The files behind the fake kubectl."""

    def __init__(self, fakes):
        self.fakes = fakes
        self.dir = fakes.data / "kube"
        (self.dir / "describe").mkdir(parents=True)
        (self.dir / "logs").mkdir()
        fakes.add("kubectl", script=FAKE_KUBECTL)

    def pods(self, *pods: tuple[str, str], extra: str = ""):
        """The listing: (namespace, name) pairs, one a line, then `extra`."""
        self.listing("".join(f"{ns}   {name}\n" for ns, name in pods) + extra)

    def listing(self, stdout: bytes | str, stderr: bytes | str = b"", code: int = 0, sleep: float | None = None):
        write(self.dir / "listing", stdout)
        write(self.dir / "listing.err", stderr)
        (self.dir / "listing.code").write_text(str(code))
        if sleep is not None:
            (self.dir / "listing.sleep").write_text(str(sleep))

    def vanish_after_listing(self):
        (self.dir / "vanish").write_text("")

    def describe(self, name: str, stdout: bytes | str, code: int = 0, sleep: float | None = None):
        write(self.dir / "describe" / name, stdout)
        (self.dir / "describe" / f"{name}.code").write_text(str(code))
        if sleep is not None:
            (self.dir / "describe" / f"{name}.sleep").write_text(str(sleep))

    def describe_sleep(self, seconds: float):
        (self.dir / "describe.sleep").write_text(str(seconds))

    def logs(self, name: str, snippet: str):
        (self.dir / "logs" / name).write_text(snippet)

    def runs(self, name: str) -> int:
        f = self.dir / "runs" / name
        return len(f.read_text().splitlines()) if f.exists() else 0


def write(path: Path, data: bytes | str):
    path.write_bytes(data.encode() if isinstance(data, str) else data)


def wait_until(check, timeout: float = 10.0, step: float = 0.05) -> bool:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(step)
    return check()


def tmux_screen(args: list[str], env: dict[str, str], cwd=None, cols: int = 100, rows: int = 30,
                timeout: float = 30.0) -> tuple[list[str], int]:
    """Runs the command in a detached tmux session of the given size until it
    ends; returns the final screen (trailing blank lines dropped, each line
    without trailing blanks) and the exit status."""
    tmux = shutil.which("tmux")
    assert tmux, "tmux is needed"
    sock = f"kx-kube-{uuid.uuid4().hex[:8]}"
    status_file = Path(env.get("TMPDIR", "/tmp")) / f"{sock}.status"
    command = " ".join(shell_quote(a) for a in args) + f"; echo $? > {shell_quote(str(status_file))}"
    base = [tmux, "-L", sock, "-f", "/dev/null"]
    env_args = []
    for k, v in env.items():
        env_args += ["-e", f"{k}={v}"]
    # The pane runs the command itself (no shell prompt on screen) and stays
    # open a little after it ends so the screen can be captured.
    script = f"{command}; /bin/sleep 30"
    subprocess.run(base + ["new-session", "-d", "-x", str(cols), "-y", str(rows), *env_args,
                           "-c", str(cwd or os.getcwd()), script], check=True, env=env)
    try:
        assert wait_until(status_file.exists, timeout), "command did not finish in time"
        time.sleep(0.3)
        shot = subprocess.run(base + ["capture-pane", "-p", "-t", "0"], check=True, capture_output=True,
                              text=True).stdout
    finally:
        subprocess.run(base + ["kill-server"], capture_output=True)
    lines = [line.rstrip() for line in shot.split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    status = int(status_file.read_text().strip())
    status_file.unlink()
    return lines, status


def shell_quote(text: str) -> str:
    return "'" + text.replace("'", "'\\''") + "'"


# Fixtures shared by the Kubernetes test modules (they import them by name).
@pytest.fixture
def cluster(fakes) -> "Cluster":
    return Cluster(fakes)


@pytest.fixture
def env(fakes):
    from conftest import clean_env

    return clean_env(fakes.bin)
