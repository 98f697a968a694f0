"""`kestrix update` without a terminal: dry runs, automatic choices, the
messages when nobody can be asked, failures and --verbose; fake uv/poetry
and real cargo on an offline workspace."""

import pexpect

from conftest import clean_env, kestrix_path, run_on_pty
from packages_helpers import (POETRY_SHOW, UV_LIST, cargo_env, cargo_workspace, fake_poetry_with_versions,
                              fake_uv_with_versions, poetry_project, uv_project)

VERSIONS = {"requests": ("2.31.0", "2.32.3"), "urllib3": ("2.2.0", "2.2.0"), "idna": ("3.6", "3.5")}
# Each of these names is matched by its own pattern alone.
SMALL_LIST = "Package  Version\n-------- -------\nrequests 2.31.0\nurllib3  2.2.0\nidna     3.6\n"


def test_dry_run_of_everything_prints_exactly_the_commands(kestrix, fakes, workdir):
    fakes.add("uv")
    fakes.add("poetry")
    cases = [(uv_project, b"uv lock --upgrade\nuv sync --all-extras\n"), (poetry_project, b"poetry update\n")]
    for make, expected in cases:
        d = workdir / expected.split()[0].decode()
        d.mkdir()
        make(d)
        r = kestrix("update", "--dry-run", cwd=d, env=clean_env(fakes.bin))
        assert (r.returncode, r.stdout, r.stderr) == (0, expected, b"")
    assert fakes.calls("uv") == [] and fakes.calls("poetry") == []

    cargo_workspace(workdir / "ws")
    r = kestrix("update", "--dry-run", cwd=workdir / "ws", env=cargo_env())
    assert (r.returncode, r.stdout, r.stderr) == (0, b"cargo update\n", b"")


def test_dry_run_of_named_packages(kestrix, fakes, workdir):
    uv_project(workdir)
    fake_uv_with_versions(fakes, UV_LIST, VERSIONS)
    r = kestrix("update", "--dry-run", "-y", "req", "url", cwd=workdir, env=clean_env(fakes.bin))
    assert r.returncode == 0, r.stderr
    assert r.stdout == (b'uv lock --upgrade-package "requests"\n'
                        b'uv lock --upgrade-package "requests-toolbelt"\n'
                        b'uv lock --upgrade-package "types-requests"\n'
                        b'uv lock --upgrade-package "urllib3"\n'
                        b"uv sync --all-extras\n")
    assert r.stderr == (b"Selecting all 4 matching packages:\n  requests\n  requests-toolbelt\n"
                        b"  types-requests\n  urllib3\n")
    # One exact match needs no choice, even without -y.
    r = kestrix("update", "--dry-run", "urllib", cwd=workdir, env=clean_env(fakes.bin))
    assert (r.returncode, r.stdout, r.stderr) == (0, b'uv lock --upgrade-package "urllib3"\nuv sync --all-extras\n', b"")
    assert fakes.calls("uv") == [["pip", "list"], ["pip", "list"]]


def test_auto_select_takes_the_best_match_of_one_pattern_and_all_of_several(kestrix, fakes, workdir):
    uv_project(workdir)
    fake_uv_with_versions(fakes, UV_LIST, VERSIONS)
    r = kestrix("update", "-y", "req", cwd=workdir, env=clean_env(fakes.bin))
    assert (r.returncode, r.stdout) == (0, b""), r.stderr
    assert r.stderr == (b"Multiple packages found, selecting first match:\n  requests\n  requests-toolbelt\n"
                        b"  types-requests\nSelected: requests\n")
    # Standard output is not a terminal: no display and so no version reads.
    assert fakes.calls("uv") == [["pip", "list"], ["lock", "--upgrade-package", "requests"], ["sync", "--all-extras"]]

    (fakes.data / "uv.calls").unlink()
    r = kestrix("update", "-y", "idna", "toolbelt", cwd=workdir, env=clean_env(fakes.bin))
    assert r.returncode == 0, r.stderr
    assert fakes.calls("uv")[1] == ["lock", "--upgrade-package", "idna", "--upgrade-package", "requests-toolbelt"]


def test_poetry_names_come_from_its_table_listing(kestrix, fakes, workdir):
    poetry_project(workdir)
    fake_poetry_with_versions(fakes, POETRY_SHOW, {})
    r = kestrix("update", "-y", "nameko", "pendulum", cwd=workdir, env=clean_env(fakes.bin))
    assert r.returncode == 0, r.stderr
    assert fakes.calls("poetry") == [["show"], ["update", "nameko", "pendulum"]]


def test_without_a_terminal_several_matches_are_listed_and_refused(kestrix, fakes, workdir):
    uv_project(workdir)
    fake_uv_with_versions(fakes, UV_LIST, VERSIONS)
    cases = [
        (["req"], b"Multiple packages found:\n  requests\n  requests-toolbelt\n  types-requests\n"
                  b"Non-interactive terminal - cannot select\n"
                  b"Error: Multiple matches found - interactive selection required\n"),
        (["--dry-run", "req"], b"Multiple packages found:\n  requests\n  requests-toolbelt\n  types-requests\n"
                               b"Non-interactive terminal - cannot select\nError: Multiple matches found\n"),
        (["zzz", "qqq"], b"Error: No packages matched\n"),
    ]
    for args, err in cases:
        r = kestrix("update", *args, cwd=workdir, env=clean_env(fakes.bin), input=b"")
        assert (r.returncode, r.stdout, r.stderr) == (1, b"", err), args
    assert all(call == ["pip", "list"] for call in fakes.calls("uv"))


def test_cargo_multi_select_without_a_terminal(kestrix, workdir):
    cargo_workspace(workdir)
    r = kestrix("update", "--dry-run", "alpha", "beta", cwd=workdir, env=cargo_env(), input=b"", timeout=120)
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == (b"Multiple packages found (multi-select requires interactive terminal):\n"
                        b"  alpha\n  alpha_extra\n  beta\nError: Multi-select requires interactive selection\n")

    r = kestrix("update", "--dry-run", "-y", "alpha", "beta", cwd=workdir, env=cargo_env(), timeout=120)
    assert (r.returncode, r.stdout) == (0, b"cargo update -p alpha -p alpha_extra -p beta\n"), r.stderr


def test_real_cargo_update_of_a_path_dependency_with_verbose_output(kestrix, workdir):
    cargo_workspace(workdir)
    r = kestrix("update", "-v", "alpha_ex", cwd=workdir, env=cargo_env(), timeout=120)
    assert r.returncode == 0, r.stderr
    assert r.stdout == b""
    assert b"Locking 0 packages" in r.stderr
    assert (workdir / "Cargo.lock").exists()


def test_failures_stop_the_run_and_verbose_output_still_appears(kestrix, fakes, workdir):
    uv_project(workdir)
    fake_uv_with_versions(fakes, UV_LIST, VERSIONS, lock_exit=1)
    r = kestrix("update", "-v", "-y", "requests", cwd=workdir, env=clean_env(fakes.bin))
    assert r.returncode == 1
    assert r.stdout == b"Resolved 12 packages in 3ms\n"
    assert r.stderr.endswith(b"lock-stderr\nError: uv lock failed\n")
    assert ["sync", "--all-extras"] not in fakes.calls("uv")

    fake_uv_with_versions(fakes, UV_LIST, VERSIONS, sync_exit=3)
    r = kestrix("update", "--verbose", cwd=workdir, env=clean_env(fakes.bin))
    assert (r.returncode, r.stdout) == (1, b"Resolved 12 packages in 3ms\nInstalled 3 packages\n")
    assert r.stderr == b"lock-stderr\nsync-stderr\nError: uv sync failed\n"

    r = kestrix("update", cwd=workdir, env=clean_env())
    assert (r.returncode, r.stderr) == (1, b"Error: uv not found on PATH\n")
    r = kestrix("update", cwd=workdir / "..", env=clean_env(fakes.bin))
    assert (r.returncode, r.stderr) == (1, b"Error: No uv/poetry/cargo project found\n")


def test_on_a_terminal_each_package_reports_its_version_change(fakes, workdir):
    uv_project(workdir)
    fake_uv_with_versions(fakes, SMALL_LIST, VERSIONS)
    screen, out, err, status = run_on_pty(["update", "-y", "requests", "urllib3", "idna"],
                                          on_pty=("stdout", "stderr"), cwd=workdir, env=clean_env(fakes.bin))
    assert status == 0, screen
    text = screen.decode()
    assert "[1/3] \x1b[32m[requests]\x1b[0m " in text
    assert ("[1/3] \x1b[32m[requests]\x1b[0m bumped from \x1b[33mv2.31.0\x1b[0m -> \x1b[32mv2.32.3\x1b[0m") in text
    assert ("[2/3] \x1b[32m[urllib3]\x1b[0m bumped from \x1b[33mv2.2.0\x1b[0m -> \x1b[2mv2.2.0\x1b[0m") in text
    assert ("[3/3] \x1b[32m[idna]\x1b[0m bumped from \x1b[33mv3.6\x1b[0m -> \x1b[31mv3.5\x1b[0m") in text
    calls = fakes.calls("uv")
    assert calls[1:4] == [["pip", "show", "requests"], ["pip", "show", "urllib3"], ["pip", "show", "idna"]]
    assert calls[4] == ["lock", "--upgrade-package", "requests", "--upgrade-package", "urllib3",
                        "--upgrade-package", "idna"]

    # Everything, under one line; a failing lock leaves the failure mark.
    screen, _, _, status = run_on_pty(["update"], on_pty=("stdout", "stderr"), cwd=workdir, env=clean_env(fakes.bin))
    assert status == 0 and "✓ Updated" in screen.decode()
    fake_uv_with_versions(fakes, UV_LIST, VERSIONS, lock_exit=1)
    screen, _, _, status = run_on_pty(["update"], on_pty=("stdout", "stderr"), cwd=workdir, env=clean_env(fakes.bin))
    assert status == 1 and "✗ Failed" in screen.decode() and "Error: uv lock failed" in screen.decode()
    screen, _, _, status = run_on_pty(["update", "-y", "requests"], on_pty=("stdout", "stderr"), cwd=workdir,
                                      env=clean_env(fakes.bin))
    assert status == 1
    assert "[1/1] \x1b[32m[requests]\x1b[0m \x1b[31mFailed\x1b[0m" in screen.decode()


def test_poetry_versions_on_a_terminal(fakes, workdir):
    poetry_project(workdir)
    fake_poetry_with_versions(fakes, POETRY_SHOW, {"requests-toolbelt": ("1.0.0", "1.1.0")})
    screen, _, _, status = run_on_pty(["update", "-y", "toolbelt"], on_pty=("stdout", "stderr"), cwd=workdir,
                                      env=clean_env(fakes.bin))
    assert status == 0, screen
    assert "[requests-toolbelt]\x1b[0m bumped from \x1b[33mv1.0.0\x1b[0m -> \x1b[32mv1.1.0\x1b[0m" in screen.decode()
    assert fakes.calls("poetry") == [["show"], ["show", "requests-toolbelt"], ["update", "requests-toolbelt"],
                                     ["show", "requests-toolbelt"]]


def test_no_spinner_means_no_display_and_no_version_reads(fakes, workdir):
    uv_project(workdir)
    fake_uv_with_versions(fakes, SMALL_LIST, VERSIONS)
    screen, _, _, status = run_on_pty(["update", "-v", "-y", "requests"], on_pty=("stdout", "stderr"), cwd=workdir,
                                      env=clean_env(fakes.bin, NO_SPINNER=""))
    assert status == 0
    assert screen == b"Resolved 12 packages in 3ms\r\nInstalled 3 packages\r\nlock-stderr\r\nsync-stderr\r\n"
    assert [c[0] for c in fakes.calls("uv")] == ["pip", "lock", "sync"]


def test_dry_runs_into_a_closed_pipe_end_quietly(fakes, workdir):
    import os
    import subprocess

    from conftest import kestrix_path

    uv_project(workdir)
    fake_uv_with_versions(fakes, UV_LIST, VERSIONS)
    for args in (["update", "--dry-run"], ["update", "--dry-run", "-y", "req", "url"], ["setup", "--rm", "--dry-run"]):
        read_end, write_end = os.pipe()
        os.close(read_end)  # nobody will ever read: every write meets EPIPE
        r = subprocess.run([kestrix_path(), *args], cwd=workdir, env=clean_env(fakes.bin), stdout=write_end,
                           stderr=subprocess.PIPE, timeout=60)
        os.close(write_end)
        assert r.returncode == 0, (args, r.stderr)
        assert b"Error" not in r.stderr and b"Traceback" not in r.stderr, (args, r.stderr)


# A listing whose names carry a window-title sequence, a screen clear, a
# colour and a leading "-".
HOSTILE_LIST = ("Package Version\n------- -------\n"
                "\x1b]0;owned\x07evil-req\x1b[2J 1.0\n"
                "req\x1b[31m-red 2.0\n"
                "-rf-tool 3.0\n")


def test_names_from_a_listing_are_shown_as_text(kestrix, fakes, workdir):
    uv_project(workdir)
    fake_uv_with_versions(fakes, HOSTILE_LIST, {"evil-req": ("1.0", "1.1")})
    r = kestrix("update", "req", cwd=workdir, env=clean_env(fakes.bin), input=b"")
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr == (b"Multiple packages found:\n  req-red\n  evil-req\nNon-interactive terminal - cannot select\n"
                        b"Error: Multiple matches found - interactive selection required\n")

    # The picker, on a terminal.
    child = pexpect.spawn(kestrix_path(), ["update", "req"], cwd=workdir, env=clean_env(fakes.bin),
                          dimensions=(30, 100), timeout=30)
    child.expect_exact(b"type to filter")
    drawn = child.before
    child.send("\x1b")
    child.expect(pexpect.EOF)
    child.close()
    assert b"req-red" in drawn and b"evil-req" in drawn
    assert b"\x1b]" not in drawn and b"\x1b[2J" not in drawn and b"\x1b[31m" not in drawn

    # The progress lines.
    screen, _, _, status = run_on_pty(["update", "-y", "evil"], on_pty=("stdout", "stderr"), cwd=workdir,
                                      env=clean_env(fakes.bin))
    assert status == 0, screen
    assert b"[1/1] \x1b[32m[evil-req]\x1b[0m bumped from \x1b[33mv1.0\x1b[0m -> \x1b[32mv1.1\x1b[0m" in screen
    assert b"\x1b]" not in screen and b"\x1b[2J" not in screen
    assert ["lock", "--upgrade-package", "evil-req"] in fakes.calls("uv")


def test_a_listed_name_like_an_option_never_becomes_one(kestrix, fakes, workdir):
    uv_project(workdir)
    fake_uv_with_versions(fakes, HOSTILE_LIST, {})
    for args in (["-y", "rftool"], ["--dry-run", "rftool"]):
        r = kestrix("update", *args, cwd=workdir, env=clean_env(fakes.bin))
        assert (r.returncode, r.stdout, r.stderr) == (
            1, b"", b'Error: Refusing package name "-rf-tool": uv would take it for an option\n'), args
    assert all(call == ["pip", "list"] for call in fakes.calls("uv"))

    poetry_dir = workdir / "poetry"
    poetry_dir.mkdir()
    poetry_project(poetry_dir)
    fake_poetry_with_versions(fakes, "-rf-tool 3.0 A tool\nbeta 1.0 B\n", {})
    r = kestrix("update", "--dry-run", "rftool", cwd=poetry_dir, env=clean_env(fakes.bin))
    assert (r.returncode, r.stdout, r.stderr) == (0, b"poetry update -- -rf-tool\n", b"")
    r = kestrix("update", "rftool", cwd=poetry_dir, env=clean_env(fakes.bin))
    assert r.returncode == 0, r.stderr
    assert fakes.calls("poetry")[-1] == ["update", "--", "-rf-tool"]
