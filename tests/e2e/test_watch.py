"""`kestrix watch`: screens read back from a pseudo-terminal, from a pipe and
from tmux; what the command's output may and may not do to the terminal;
Ctrl-C (also racing under load) and a closed standard output; commands that
cannot be started."""

import os
import random
import signal
import subprocess
import sys
import time

import pexpect
import pytest

from conftest import clean_env, kestrix_path
from kube_tui_helpers import TrackerTmux

CLEAR = b"\x1b[2J\x1b[H"
HEAD = b"\x1b[0m\x1b[1m\x1b[36m"
GREEN = b"\x1b[0m\x1b[32m"
RESET = b"\x1b[0m"
LEGEND = GREEN + b"green" + RESET + b" = changed since last run\n"


def scripted(fakes, name, outputs):
    """A fake printing outputs[k] on its k-th call (the last one ever after)."""
    for k, text in enumerate(outputs):
        (fakes.data / f"{name}.{k}").write_text(text)
    last = len(outputs) - 1
    fakes.add(name, script=(
        'n=$(cat "$FAKE_DATA/count" 2>/dev/null || echo 0)\n'
        'echo $((n + 1)) > "$FAKE_DATA/count"\n'
        f'[ "$n" -gt {last} ] && n={last}\n'
        'cat "$FAKE_DATA/' + name + '.$n"\n'))


def read_screens(child, count, timeout=20):
    """The first `count` whole screens a watch on `child` (a pexpect spawn)
    writes: each starts at the clear sequence and ends where the next begins."""
    data = b""
    deadline = time.monotonic() + timeout
    while data.count(CLEAR) <= count:
        assert time.monotonic() < deadline, f"only {data.count(CLEAR)} screens: {data!r}"
        try:
            data += child.read_nonblocking(65536, timeout=1)
        except pexpect.TIMEOUT:
            pass
    return [CLEAR + part for part in data.split(CLEAR)[1:count + 1]]


def on_terminal(text: bytes) -> bytes:
    """What a pseudo-terminal delivers for bytes written to it: line feeds
    become carriage return + line feed."""
    return text.replace(b"\n", b"\r\n")


def test_screens_on_a_colour_terminal_highlight_only_new_characters(fakes, kestrix_pty):
    scripted(fakes, "ticker", ["alpha 100\nstay\n", "alpha 101\nstay\n", "alpha 101 extra\nstay\nnew line\n"])
    child = kestrix_pty("watch", "-n", "0", "--", "ticker", "-x", env=clean_env(fakes.bin))
    first, second, third = read_screens(child, 3)

    header = CLEAR + HEAD + b"Every 0s: " + RESET + b"ticker -x\n"

    def plain(line):
        return RESET + line + GREEN + RESET + b"\n"

    assert first == on_terminal(header + b"\n" + RESET + b"alpha 100\nstay\n" + RESET)
    assert second == on_terminal(header + LEGEND + b"\n"
                                 + RESET + b"alpha 10" + RESET + GREEN + b"1" + RESET + b"\n"
                                 + plain(b"stay") + RESET)
    assert third == on_terminal(header + LEGEND + b"\n"
                                + RESET + b"alpha 101" + RESET + GREEN + b" extra" + RESET + b"\n"
                                + plain(b"stay")
                                + GREEN + b"new line\n" + RESET)
    assert fakes.calls("ticker")[0] == ["-x"]


def header_with_legend(command: bytes) -> bytes:
    return CLEAR + HEAD + b"Every 0s: " + RESET + command + b"\n" + LEGEND + b"\n"


@pytest.mark.parametrize("outputs, body", [
    # Two adjacent edited lines: each meets its own old text, so only the
    # changed digit of each is green.
    (["cpu=10\nmem=20\n", "cpu=11\nmem=21\n"],
     RESET + b"cpu=1" + RESET + GREEN + b"1" + RESET + b"\n" + RESET + b"mem=2" + RESET + GREEN + b"1" + RESET + b"\n"),
    # The command's own colours: never split or shown as text, set again
    # after a green run; a character whose colour alone changed is plain.
    (["status: \x1b[31mFAIL\x1b[0m\n", "status: \x1b[32mPASS\x1b[0m\n"],
     RESET + b"status: \x1b[32m" + GREEN + b"P" + RESET + RESET + b"\x1b[32mA" + RESET + GREEN + b"SS" + RESET + b"\n"),
    (["\x1b[31mFAIL\x1b[0m\n", "\x1b[32mFAIL\x1b[0m\n"],
     RESET + b"\x1b[32mFAIL\x1b[0m" + GREEN + RESET + b"\n"),
])
def test_changed_lines_and_the_commands_colours_on_a_terminal(fakes, kestrix_pty, outputs, body):
    scripted(fakes, "stats", outputs)
    child = kestrix_pty("watch", "-n", "0", "stats", env=clean_env(fakes.bin))
    second = read_screens(child, 2)[1]
    assert second == on_terminal(header_with_legend(b"stats") + body + RESET)


HOSTILE = ("\x1b]2;pwned\x07name\x1b[?25l\x1b[2J\x1b[3;1H\x1b[31mred\x1b[0m\x1b]52;c;aGk=\x07"
           "\x1bP1$r\x1b\\\x1b[?2004h\x1b[?1049h\r\x07\u009b2J\ttab\n")


def test_the_output_cannot_drive_the_terminal_raw_bytes(fakes, kestrix_pty):
    scripted(fakes, "hostile", [HOSTILE, HOSTILE.replace("red", "rod")])
    child = kestrix_pty("watch", "-n", "0", "hostile", env=clean_env(fakes.bin))
    first, second = read_screens(child, 2)
    assert first == on_terminal(CLEAR + HEAD + b"Every 0s: " + RESET + b"hostile\n\n"
                                + RESET + b"name\x1b[31mred\x1b[0m2J\ttab\n" + RESET)
    assert second == on_terminal(header_with_legend(b"hostile") + RESET + b"name\x1b[31mr" + GREEN + b"o" + RESET
                                 + RESET + b"\x1b[31md\x1b[0m2J\ttab" + GREEN + RESET + b"\n" + RESET)


def test_the_output_cannot_retitle_or_hide_the_cursor_in_tmux(fakes, tmp_path):
    fakes.add("hostile", stdout=HOSTILE)
    tmux = TrackerTmux(clean_env(fakes.bin), tmp_path)
    try:
        tmux.start("watch", "-n", "1", "hostile")
        title = tmux.flag("pane_title")
        rows = tmux.wait_text(r"^namered")
        assert rows[:2] == ["Every 1s: hostile", ""] and rows[2].split() == ["namered2J", "tab"]
        assert tmux.flag("cursor_flag") == "1"
        tmux.keys("C-c")
        rows = tmux.wait_text(r"EXIT=")
        assert rows[-1] == "^CEXIT=0" or rows.count("^CEXIT=0") == 1, rows
        assert tmux.flag("pane_title") == title != "pwned"
        assert tmux.flag("cursor_flag") == "1"
        assert tmux.flag("alternate_on") == "0"
    finally:
        tmux.close()


def test_no_diff_never_shows_a_legend_or_green(fakes, kestrix_pty):
    scripted(fakes, "ticker", ["one\n", "two\n"])
    child = kestrix_pty("watch", "--no-diff", "-n", "0", "ticker", env=clean_env(fakes.bin))
    header = CLEAR + HEAD + b"Every 0s: " + RESET + b"ticker\n\n"
    assert read_screens(child, 2) == [on_terminal(header + RESET + b"one\n" + RESET),
                                      on_terminal(header + RESET + b"two\n" + RESET)]


def test_a_pipe_gets_screens_without_colour_with_stderr_after_stdout(fakes):
    fakes.add("noisy", script='n=$(cat "$FAKE_DATA/count" 2>/dev/null || echo 0)\n'
                              'echo $((n + 1)) > "$FAKE_DATA/count"\n'
                              'echo "out $n"; echo "err" >&2\n')
    proc = subprocess.Popen([kestrix_path(), "watch", "-n", "0", "noisy"], env=clean_env(fakes.bin),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    data = b""
    deadline = time.monotonic() + 20
    while data.count(CLEAR) < 3 and time.monotonic() < deadline:
        data += os.read(proc.stdout.fileno(), 65536)
    proc.send_signal(signal.SIGINT)
    assert proc.wait(timeout=10) == 0
    data += proc.stdout.read()
    assert b"\x1b[" not in data.replace(CLEAR, b""), "nothing but the screens reaches a pipe"
    screens = [CLEAR + part for part in data.split(CLEAR)[1:3]]
    assert screens == [CLEAR + b"Every 0s: noisy\n\nout 0\nerr\n",
                       CLEAR + b"Every 0s: noisy\ngreen = changed since last run\n\nout 1\nerr\n"]
    assert proc.stderr.read() == b""


def test_a_reader_that_goes_away_ends_the_watch_quietly(fakes):
    fakes.add("tick", script='echo tick\n')
    proc = subprocess.Popen([kestrix_path(), "watch", "-n", "0", "tick"], env=clean_env(fakes.bin),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert os.read(proc.stdout.fileno(), 65536).startswith(CLEAR)
    proc.stdout.close()  # like `| head -1` quitting after its line
    assert proc.wait(timeout=10) == 0
    assert proc.stderr.read() == b""


def test_a_closed_standard_output_ends_the_watch_before_any_run(fakes):
    fakes.add("tick", script='echo tick\n')
    result = subprocess.run(["sh", "-c", f'"{kestrix_path()}" watch -n 0 tick >&-'], env=clean_env(fakes.bin),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    assert (result.returncode, result.stderr) == (0, b"")
    assert fakes.calls("tick") == []


def test_ctrl_c_while_sleeping_ends_with_status_zero_and_a_reset(fakes, kestrix_pty):
    fakes.add("quick", stdout="hello\n")
    child = kestrix_pty("watch", "-n", "30", "quick", env=clean_env(fakes.bin))
    child.expect_exact(b"hello")
    started = time.monotonic()
    child.sendintr()  # ^C from the terminal: SIGINT to the whole foreground group
    child.expect(pexpect.EOF, timeout=10)
    child.close()
    assert child.exitstatus == 0 and child.signalstatus is None
    assert time.monotonic() - started < 5
    # After the screen's own last reset: SGR 0 and the cursor shown, nothing
    # else (the terminal echoes the ^C).
    assert child.before.replace(b"^C", b"") == b"\r\n" + RESET + RESET + b"\x1b[?25h"
    assert len(fakes.calls("quick")) == 1


def test_sigint_while_the_command_runs_ends_at_once_with_status_zero(fakes, kestrix_pty):
    fakes.add("slow", script='echo $$ > "$FAKE_DATA/started"\nexec sleep 30\n')
    child = kestrix_pty("watch", "slow", env=clean_env(fakes.bin))
    deadline = time.monotonic() + 10
    while not (fakes.data / "started").exists():
        assert time.monotonic() < deadline
        time.sleep(0.05)
    started = time.monotonic()
    os.kill(child.pid, signal.SIGINT)  # to kestrix alone: kestrix ends the command itself
    child.expect(pexpect.EOF, timeout=10)
    child.close()
    assert child.exitstatus == 0 and child.signalstatus is None
    assert time.monotonic() - started < 5
    assert not alive(int((fakes.data / "started").read_text())), "the command was ended and waited for"


def alive(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def test_ctrl_c_under_load_never_starts_another_run_or_leaves_one(fakes, kestrix_pty):
    """Each round interrupts a watch while its command runs, from the
    terminal (the command gets SIGINT too and may be seen to end first) or
    at kestrix alone, at a random moment, with the machine kept busy.
    Whatever wins the race, no run may start after the interrupt and none
    may outlive kestrix."""
    fakes.add("job", script='echo $$ >> "$FAKE_DATA/runs"\nexec sleep 30\n')
    runs = fakes.data / "runs"
    burners = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(2)]
    rng = random.Random(14)
    try:
        deadline = time.monotonic() + 30
        for round_ in range(24):
            if time.monotonic() > deadline:
                break
            runs.write_text("")
            child = kestrix_pty("watch", "-n", "0", "job", env=clean_env(fakes.bin))
            while not runs.read_text():
                assert child.isalive(), f"round {round_}: watch ended early"
                time.sleep(0.01)
            time.sleep(rng.uniform(0, 0.05))
            if round_ % 2 == 0:
                child.sendintr()
            else:
                os.kill(child.pid, signal.SIGINT)
            child.expect(pexpect.EOF, timeout=10)
            child.close()
            assert child.exitstatus == 0, f"round {round_}: {child.exitstatus} {child.signalstatus}"
            assert CLEAR not in child.before, f"round {round_}: a screen after the interrupt"
            started = [int(pid) for pid in runs.read_text().split()]
            assert len(started) == 1, f"round {round_}: {len(started)} runs"
            assert not alive(started[0]), f"round {round_}: the run outlived kestrix"
            time.sleep(0.1)
            assert runs.read_text().split() == [str(started[0])], f"round {round_}: a run after the exit"
    finally:
        for burner in burners:
            burner.kill()
            burner.wait()


@pytest.mark.parametrize("words, message", [
    (["no-such-program-kx", "-a", "b c"], "Error: running no-such-program-kx -a b c\n"),
    (["no-such-program-kx"], "Error: running no-such-program-kx \n"),
])
def test_a_program_that_cannot_start_fails_before_any_screen(kestrix, words, message):
    result = kestrix("watch", "--", *words)
    assert result.returncode == 1
    assert result.stdout == b""
    assert result.stderr.decode() == message


def test_the_interpreters_own_ctrl_c_handling_is_back_after_watch_fails(tmp_path):
    """watch replaces the SIGINT action while it runs; once it has returned
    with an error, Ctrl-C raises KeyboardInterrupt in Python again."""
    interpreter = open(kestrix_path(), "rb").readline()[2:].strip().decode()
    script = tmp_path / "after.py"
    script.write_text(
        "import os, signal, sys, time, kestrix\n"
        "sys.argv = ['kestrix', 'watch', 'no-such-program-kx']\n"
        "try:\n"
        "    kestrix.run_cli()\n"
        "except RuntimeError as error:\n"
        "    print('failed:', error)\n"
        "try:\n"
        "    os.kill(os.getpid(), signal.SIGINT)\n"
        "    time.sleep(2)\n"
        "    print('no interrupt')\n"
        "except KeyboardInterrupt:\n"
        "    print('KeyboardInterrupt')\n")
    result = subprocess.run([interpreter, str(script)], env=clean_env(), capture_output=True, timeout=30)
    assert result.stdout.decode() == "failed: running no-such-program-kx \nKeyboardInterrupt\n", result.stderr
