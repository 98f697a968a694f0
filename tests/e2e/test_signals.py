"""No child outlives kestrix: SIGTERM, SIGHUP and a SIGINT sent to kestrix
alone end the outside program it is running, and kestrix ends with the
signal's usual status; Ctrl-C typed at the terminal still reaches the
program; the pickers and the progress display give the terminal back."""

import os
import signal
import subprocess
import termios
import time
from pathlib import Path

import pexpect
import pytest

from conftest import clean_env, kestrix_path
from kube_helpers import Cluster, cluster, wait_until  # noqa: F401 (fixture)
from packages_helpers import UV_LIST, fake_uv_with_versions, uv_project

# The fake records the pid of the process that then sleeps (exec keeps it).
SLEEPER = 'echo $$ > "$FAKE_DATA/sleeper.pid"\nexec sleep 600\n'


def uv_setup(fakes, workdir: Path) -> list[str]:
    uv_project(workdir)
    fakes.add("uv", script=SLEEPER)
    return ["setup"]


def poetry_setup(fakes, workdir: Path) -> list[str]:
    (workdir / "pyproject.toml").write_text('[tool.poetry]\nname = "app"\nversion = "0.1.0"\n')
    (workdir / "poetry.lock").write_text("")
    fakes.add("poetry", script=SLEEPER)
    return ["setup"]


def docker_build(fakes, workdir: Path) -> list[str]:
    (workdir / "Dockerfile").write_text("FROM scratch\n")
    fakes.add("docker", script=SLEEPER)
    return ["build"]


def alive(pid: int) -> bool:
    """Running, as opposed to gone or a zombie waiting for its parent."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return False
    return state != "Z"


def sleeper_pid(fakes) -> int:
    path = fakes.data / "sleeper.pid"
    assert wait_until(lambda: path.exists() and path.read_text().strip(), 15), "the outside program never started"
    return int(path.read_text())


def usual_status(sig: int) -> set[int]:
    # Death by the signal (as Popen reports it), or the shell's 128 + n.
    return {130} if sig == signal.SIGINT else {-sig, 128 + sig}


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGHUP, signal.SIGINT])
@pytest.mark.parametrize("project", [uv_setup, poetry_setup, docker_build])
def test_a_signal_to_kestrix_alone_ends_the_running_program(fakes, workdir, project, sig):
    args = project(fakes, workdir)
    proc = subprocess.Popen([kestrix_path(), *args], cwd=workdir, env=clean_env(fakes.bin, NO_SPINNER="1"),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        pid = sleeper_pid(fakes)
        started = time.monotonic()
        proc.send_signal(sig)
        out, err = proc.communicate(timeout=15)
        assert proc.returncode in usual_status(sig), (proc.returncode, out, err)
        # A sleep ends at SIGTERM: no wait for the grace before SIGKILL.
        assert time.monotonic() - started < 1.5
        assert not alive(pid), "the outside program outlived kestrix"
        assert b"Traceback" not in err
    finally:
        proc.kill()
        proc.wait()


def test_a_program_that_ignores_sigterm_is_killed_after_the_grace(fakes, workdir):
    uv_project(workdir)
    fakes.add("uv", script='trap "" TERM\necho $$ > "$FAKE_DATA/sleeper.pid"\nwhile :; do sleep 0.1; done\n')
    proc = subprocess.Popen([kestrix_path(), "setup"], cwd=workdir, env=clean_env(fakes.bin, NO_SPINNER="1"),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        pid = sleeper_pid(fakes)
        proc.send_signal(signal.SIGTERM)
        proc.communicate(timeout=15)
        assert proc.returncode == -signal.SIGTERM
        assert not alive(pid)
    finally:
        proc.kill()
        proc.wait()


def test_ctrl_c_at_the_terminal_reaches_the_program_and_ends_with_130(fakes, workdir):
    args = docker_build(fakes, workdir)
    child = pexpect.spawn(kestrix_path(), args, cwd=str(workdir), env=clean_env(fakes.bin), timeout=15)
    try:
        pid = sleeper_pid(fakes)
        child.sendintr()
        child.expect(pexpect.EOF)
        child.close()
        assert child.exitstatus == 130, child.before
        assert not alive(pid)
        assert b"Traceback" not in child.before
    finally:
        child.terminate(force=True)


def assert_terminal_given_back(child, screen: bytes):
    attrs = termios.tcgetattr(child.child_fd)
    assert attrs[3] & termios.ICANON and attrs[3] & termios.ECHO and attrs[3] & termios.ISIG
    assert screen.rfind(b"\x1b[?25h") > screen.rfind(b"\x1b[?25l") >= 0, screen


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_in_the_picker_gives_the_terminal_back(fakes, workdir, sig):
    uv_project(workdir)
    fake_uv_with_versions(fakes, UV_LIST, {})
    child = pexpect.spawn(kestrix_path(), ["update", "req"], cwd=str(workdir),
                          env=clean_env(fakes.bin, NO_SPINNER="1"), timeout=15)
    try:
        child.expect_exact(b"type to filter")
        screen = child.before + child.after
        os.kill(child.pid, sig)
        child.expect(pexpect.EOF)
        screen += child.before
        assert_terminal_given_back(child, screen)
        child.close()
        if sig == signal.SIGINT:
            assert child.exitstatus == 130
        else:
            assert child.signalstatus == sig
    finally:
        child.terminate(force=True)


def test_sigterm_during_the_progress_display_shows_the_cursor_and_ends_kubectl(fakes, cluster):  # noqa: F811
    cluster.pods(("web", "web-1"), ("web", "web-2"))
    cluster.describe_sleep(600)
    child = pexpect.spawn(kestrix_path(), ["kmg", "web"], env=clean_env(fakes.bin), timeout=15)
    try:
        child.expect_exact(b"\x1b[?25l")
        screen = child.before + child.after
        assert wait_until(lambda: subprocess.run(["pgrep", "-f", f"{fakes.bin}/kubectl describe"],
                                                 capture_output=True).returncode == 0, 10)
        os.kill(child.pid, signal.SIGTERM)
        child.expect(pexpect.EOF)
        screen += child.before
        assert_terminal_given_back(child, screen)
        child.close()
        assert child.signalstatus == signal.SIGTERM
        assert subprocess.run(["pgrep", "-f", f"{fakes.bin}/kubectl"], capture_output=True).returncode == 1
    finally:
        child.terminate(force=True)


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_in_the_tracker_ends_its_log_clients(fakes, workdir, cluster, sig):  # noqa: F811
    from kube_tui_helpers import TrackerTmux, env_for, log_client_running, numbered_lines
    cluster.pods(("web", "web-1"))
    # The client stays a process of its own name (no exec) to be found by it.
    cluster.logs("web-1", numbered_lines(5, then="while :; do sleep 0.1; done"))
    t = TrackerTmux(env_for(fakes), workdir)
    try:
        t.start("kube", "track", "web")
        t.wait_text(r"web-1 line 5")
        assert log_client_running(fakes, "web-1")
        # In raw mode Ctrl-C is a key; `kill -INT` is still a signal.
        os.kill(t.kestrix_pid(), sig)
        screen = t.wait_text(r"^EXIT=")
        assert f"EXIT={130 if sig == signal.SIGINT else 128 + sig}" in screen
        assert not log_client_running(fakes, "web-1")
        assert (t.flag("alternate_on"), t.flag("mouse_any_flag"), t.flag("cursor_flag")) == ("0", "0", "1")
        settings = t.tty_settings()
        assert " icanon" in settings and " echo" in settings, settings
    finally:
        t.close()


def test_the_interpreters_own_sigint_handling_is_back_after_run_cli():
    interpreter = open(kestrix_path()).readline()[2:].strip()
    script = ("import os, signal, sys, kestrix\n"
              "sys.argv = ['kestrix', 'version']\n"
              "kestrix.run_cli()\n"
              "try:\n"
              "    os.kill(os.getpid(), signal.SIGINT)\n"
              "except KeyboardInterrupt:\n"
              "    print('interrupted')\n")
    done = subprocess.run([interpreter, "-c", script], env=clean_env(), capture_output=True, timeout=30)
    assert (done.returncode, done.stdout) == (0, b"v0.8.8\ninterrupted\n"), done.stderr
