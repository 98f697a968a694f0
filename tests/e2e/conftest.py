"""Shared fixtures for the end-to-end tests.

The tests drive the installed `kestrix` (the first on PATH, or the path in
the KESTRIX environment variable) as a user would, in temporary directories,
with fake outside programs put first on PATH.
"""

import os
import shutil
import subprocess
from pathlib import Path

import pexpect
import pytest

SEP = "\x1f"  # separates recorded arguments: never in a realistic argument


def kestrix_path() -> str:
    path = os.environ.get("KESTRIX") or shutil.which("kestrix")
    if not path:
        pytest.exit("kestrix is not installed: run scripts/install (or scripts/dev-install)", returncode=3)
    return path


class Fakes:
    """Writes fake executables into a directory that goes first on PATH.

    Each fake appends its argument vector to a log (one call a line) and then
    either prints the given standard output / standard error and exits with the
    given status, or runs a bash body of the test's own.
    """

    def __init__(self, root: Path):
        self.bin = root / "fakebin"
        self.data = root / "fakedata"
        self.bin.mkdir()
        self.data.mkdir()

    def add(self, name: str, stdout: bytes | str = b"", stderr: bytes | str = b"", exit_code: int = 0,
            script: str | None = None) -> Path:
        """A fake `name`. `script`, when given, is a bash body run after the call is
        recorded (it sees "$@" and $FAKE_DATA); otherwise the canned outputs are printed."""
        out = self.data / f"{name}.stdout"
        err = self.data / f"{name}.stderr"
        out.write_bytes(stdout.encode() if isinstance(stdout, str) else stdout)
        err.write_bytes(stderr.encode() if isinstance(stderr, str) else stderr)
        body = script if script is not None else f'cat "{out}"\ncat "{err}" >&2\nexit {exit_code}\n'
        path = self.bin / name
        path.write_text(
            "#!/bin/bash\n"
            f'FAKE_DATA="{self.data}"\n'
            # One write per call, so fakes running in parallel never interleave.
            f'__line=""; for a in "$@"; do __line+="$a{SEP}"; done\n'
            f'printf "%s\\n" "$__line" >> "{self.data}/{name}.calls"\n'
            + body
        )
        path.chmod(0o755)
        return path

    def calls(self, name: str) -> list[list[str]]:
        """The argument vectors the fake was called with, in call order."""
        log = self.data / f"{name}.calls"
        if not log.exists():
            return []
        return [line.split(SEP)[:-1] for line in log.read_text().splitlines()]


def clean_env(extra_path: Path | None = None, **overrides) -> dict[str, str]:
    """The test process's environment without the variables that change
    kestrix's colours and spinners, with TERM set and `extra_path` first on PATH."""
    env = {k: v for k, v in os.environ.items()
           if k not in {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "NO_SPINNER", "VIRTUAL_ENV", "KESTRIX"}}
    env["TERM"] = "xterm-256color"
    if extra_path is not None:
        env["PATH"] = f"{extra_path}:{env.get('PATH', '')}"
    env.update({k: v for k, v in overrides.items() if v is not None})
    for k, v in overrides.items():
        if v is None:
            env.pop(k, None)
    return env


@pytest.fixture
def fakes(tmp_path) -> Fakes:
    return Fakes(tmp_path)


@pytest.fixture
def workdir(tmp_path) -> Path:
    d = tmp_path / "work"
    d.mkdir()
    return d


@pytest.fixture
def kestrix():
    """run(args, cwd=…, env=…, input=…, timeout=…) → CompletedProcess with bytes."""
    exe = kestrix_path()

    def run(*args: str, cwd=None, env=None, input: bytes | None = None, timeout: float = 60,
            stdin=None) -> subprocess.CompletedProcess:
        return subprocess.run([exe, *args], cwd=cwd, env=env if env is not None else clean_env(),
                              input=input, stdin=stdin if input is None else None,
                              capture_output=True, timeout=timeout)

    return run


@pytest.fixture
def kestrix_pty():
    """spawn(args, cwd=…, env=…, rows=…, cols=…) → pexpect.spawn with all three
    streams on one pseudo-terminal. Children are closed at the end of the test."""
    exe = kestrix_path()
    children = []

    def spawn(*args: str, cwd=None, env=None, rows: int = 40, cols: int = 120, timeout: float = 30):
        child = pexpect.spawn(exe, list(args), cwd=cwd, env=env if env is not None else clean_env(),
                              dimensions=(rows, cols), timeout=timeout)
        children.append(child)
        return child

    yield spawn
    for child in children:
        if child.isalive():
            child.terminate(force=True)


def run_on_pty(args: list[str], on_pty: tuple[str, ...] = ("stdout",), cwd=None, env=None,
               timeout: float = 30, cols: int = 120, rows: int = 40, stdin: bytes | None = None):
    """Runs kestrix with the streams named in `on_pty` ("stdin", "stdout",
    "stderr") on one pseudo-terminal and the others on pipes (standard input
    from the null device, or `stdin` bytes, when not on the terminal).
    Returns (terminal bytes, stdout pipe bytes, stderr pipe bytes, exit status)."""
    import fcntl
    import pty
    import select
    import struct
    import termios
    import time

    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    if "stdin" in on_pty:
        stdin_arg = slave
    else:
        stdin_arg = subprocess.PIPE if stdin is not None else subprocess.DEVNULL
    proc = subprocess.Popen([kestrix_path(), *args], cwd=cwd, env=env if env is not None else clean_env(),
                            stdin=stdin_arg,
                            stdout=slave if "stdout" in on_pty else subprocess.PIPE,
                            stderr=slave if "stderr" in on_pty else subprocess.PIPE)
    os.close(slave)
    if stdin is not None and "stdin" not in on_pty:
        proc.stdin.write(stdin)
        proc.stdin.close()
    bufs = {master: bytearray()}
    if proc.stdout:
        bufs[proc.stdout.fileno()] = bytearray()
    if proc.stderr:
        bufs[proc.stderr.fileno()] = bytearray()
    open_fds = list(bufs)
    deadline = time.monotonic() + timeout
    while open_fds and time.monotonic() < deadline:
        ready, _, _ = select.select(open_fds, [], [], 0.1)
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if data:
                bufs[fd] += data
            else:
                open_fds.remove(fd)
        if not ready and proc.poll() is not None:
            break
    try:
        proc.wait(timeout=max(0.1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    os.close(master)
    out = bytes(bufs[proc.stdout.fileno()]) if proc.stdout else b""
    err = bytes(bufs[proc.stderr.fileno()]) if proc.stderr else b""
    return bytes(bufs[master]), out, err, proc.returncode


# The Kubernetes API server and kubeconfig fixtures, for every test module.
from kube_api import kube, kube_tls  # noqa: E402,F401
