"""The interactive pickers of `kestrix update`, driven by keys on a
pseudo-terminal: filtering, moving, choosing, cancelling, and the terminal
given back afterwards."""

import io
import re

import pexpect

from conftest import clean_env, kestrix_path
from packages_helpers import UV_LIST, fake_uv_with_versions, uv_project

UP, DOWN, RIGHT, LEFT, ESC = "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b"
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def plain(data: bytes) -> str:
    return ANSI.sub(b"", data).decode()


def expect(child, text: str):
    child.expect_exact(text.encode())


def project(fakes, workdir):
    uv_project(workdir)
    fake_uv_with_versions(fakes, UV_LIST, {})
    return clean_env(fakes.bin, NO_SPINNER="1")


def finish(child) -> tuple[str, int]:
    child.expect(pexpect.EOF)
    child.close()
    return plain(child.before), child.exitstatus


def lock_call(fakes):
    return [c for c in fakes.calls("uv") if c[0] == "lock"]


def test_single_choice_filter_move_and_confirm(kestrix_pty, fakes, workdir):
    env = project(fakes, workdir)
    child = kestrix_pty("update", "req", cwd=workdir, env=env)
    expect(child, "Select a package:")
    expect(child, "↑↓ to move, enter to select, type to filter")
    # The cursor starts on the best match, the others are listed in order.
    screen = plain(child.before)
    assert screen.index("> requests") < screen.index("requests-toolbelt") < screen.index("types-requests")

    child.send("t")  # every candidate holds a "t": the filter keeps all three
    expect(child, "Select a package: t")
    child.send(DOWN)
    child.send(DOWN)
    child.send(UP)
    child.send("\r")
    out, status = finish(child)
    assert status == 0, out
    assert "? Select a package: requests-toolbelt" in out
    assert lock_call(fakes) == [["lock", "--upgrade-package", "requests-toolbelt"]]


def test_single_choice_typing_narrows_to_one(kestrix_pty, fakes, workdir):
    env = project(fakes, workdir)
    child = kestrix_pty("update", "req", cwd=workdir, env=env)
    expect(child, "type to filter")
    child.send("types")
    expect(child, "Select a package: types")
    child.send("\r")
    out, status = finish(child)
    assert status == 0, out
    assert lock_call(fakes) == [["lock", "--upgrade-package", "types-requests"]]


def test_multi_choice_space_all_none_and_confirm(kestrix_pty, fakes, workdir):
    env = project(fakes, workdir)
    child = kestrix_pty("update", "req", "url", cwd=workdir, env=env)
    expect(child, "Select packages (space to toggle, enter to confirm):")
    expect(child, "↑↓ to move, space to select one, → to all, ← to none, type to filter")
    assert "[x]" not in plain(child.before)
    child.send(RIGHT)
    child.send(LEFT)
    child.send(" ")
    for _ in range(3):
        child.send(DOWN)
    child.send(" ")
    child.send("\r")
    out, status = finish(child)
    assert status == 0, out
    assert "Select packages (space to toggle, enter to confirm): Selected: requests, urllib3" in out
    assert lock_call(fakes) == [["lock", "--upgrade-package", "requests", "--upgrade-package", "urllib3"]]


def test_multi_choice_all_and_empty(kestrix_pty, fakes, workdir):
    env = project(fakes, workdir)
    child = kestrix_pty("update", "toolbelt", "url", cwd=workdir, env=env)
    expect(child, "type to filter")
    child.send(RIGHT)
    child.send("\r")
    out, status = finish(child)
    assert status == 0, out
    assert "Selected: requests-toolbelt, urllib3" in out

    child = kestrix_pty("update", "toolbelt", "url", cwd=workdir, env=env)
    expect(child, "type to filter")
    child.send("\r")
    out, status = finish(child)
    assert status == 1
    assert "Selected: \r" in out and "Error: No packages selected" in out


def test_cancel_and_interrupt_leave_canceled_and_fail(kestrix_pty, fakes, workdir):
    env = project(fakes, workdir)
    cases = [(["req"], ESC, "? Select a package: <canceled>", "Error: Failed to select package\r\n"),
             (["req", "url"], "\x03", "? Select packages (space to toggle, enter to confirm): <canceled>",
              "Error: Failed to select packages\r\n")]
    for args, key, line, error in cases:
        child = kestrix_pty("update", *args, cwd=workdir, env=env)
        expect(child, "type to filter")
        child.send(key)
        out, status = finish(child)
        assert status == 1, out
        assert line in out and out.endswith(error)
    assert lock_call(fakes) == []


def test_markers_are_coloured_unless_no_color(kestrix_pty, fakes, workdir):
    env = project(fakes, workdir)
    for extra, expected in (({}, b"\x1b[1;36m>\x1b[0m \x1b[36mrequests\x1b[0m"), ({"NO_COLOR": ""}, b"> requests")):
        child = kestrix_pty("update", "req", cwd=workdir, env={**env, **extra})
        expect(child, "type to filter")
        assert expected in child.before
        child.send(ESC)
        finish(child)


def test_the_terminal_is_given_back_on_every_way_out(fakes, workdir):
    env = project(fakes, workdir)
    exe = kestrix_path()
    for args, keys in ((["req"], "\r"), (["req"], ESC), (["req", "url"], "\x03"), (["req", "url"], " \r")):
        child = pexpect.spawn("bash", ["-c", f'stty sane; "{exe}" update {" ".join(args)}; echo "status=$?"; stty -a'],
                              cwd=workdir, env=env, dimensions=(40, 120), timeout=30)
        expect(child, "type to filter")
        child.send(keys)
        child.expect(r"status=(\d+)")
        child.expect(pexpect.EOF)
        settings = child.before.decode()
        drawn = child.before
        assert re.search(r"(?<!-)icanon", settings) and re.search(r"(?<![-\w])echo ", settings), (args, settings)
        assert re.search(r"(?<!-)isig", settings), settings
        child.close()
    # The cursor was hidden while the picker ran, and is shown again at the end.
    child = pexpect.spawn(exe, ["update", "req"], cwd=workdir, env=env, dimensions=(40, 120), timeout=30)
    child.logfile_read = io.BytesIO()
    expect(child, "type to filter")
    child.send(ESC)
    child.expect(pexpect.EOF)
    raw = child.logfile_read.getvalue()
    assert b"\x1b[?25l" in raw
    assert raw.rfind(b"\x1b[?25h") > raw.rfind(b"\x1b[?25l")
