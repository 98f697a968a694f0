"""`kestrix show`: the listing handed the terminal, or filtered by patterns;
real `cargo tree` on a workspace; a reader that goes away early."""

import subprocess

from conftest import clean_env, kestrix_path, run_on_pty
from packages_helpers import POETRY_SHOW, UV_LIST, cargo_env, cargo_tree, cargo_workspace, poetry_project, uv_project


def test_patterns_print_the_matching_lines_untouched(kestrix, fakes, workdir):
    uv_project(workdir)
    fakes.add("uv", stdout=UV_LIST.replace("\n", "\r\n"))
    cases = [
        (["REQUESTS"], "requests           2.31.0\nrequests-toolbelt  1.0.0\ntypes-requests     2.31.0.20240106\n"),
        (["l.y", "django"], "Django             5.0.1\nruamel.yaml        0.18.5\n"),
        (["version"], "Package            Version\n"),
        (["flask"], ""),
    ]
    for patterns, expected in cases:
        r = kestrix("show", *patterns, cwd=workdir, env=clean_env(fakes.bin))
        assert (r.returncode, r.stdout.decode(), r.stderr) == (0, expected, b""), patterns
    assert fakes.calls("uv") == [["pip", "list"]] * len(cases)


def test_poetry_listing_is_filtered_by_line(kestrix, fakes, workdir):
    poetry_project(workdir)
    fakes.add("poetry", stdout=POETRY_SHOW, stderr="Skipping virtualenv creation\n")
    r = kestrix("show", "pendulum", "BELT", cwd=workdir, env=clean_env(fakes.bin))
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout.decode() == (
        "pendulum (!)       3.0.0     Python datetimes made easy\n"
        "requests-toolbelt  1.0.0     A utility belt for advanced users of python-requests\n")
    assert fakes.calls("poetry") == [["show"]]


def test_real_cargo_tree_is_filtered(kestrix, workdir):
    cargo_workspace(workdir)
    full = cargo_tree(workdir).splitlines()
    r = kestrix("show", "ALPHA", cwd=workdir, env=cargo_env(), timeout=120)
    assert r.returncode == 0, r.stderr
    expected = [line for line in full if "alpha" in line.lower()]
    assert r.stdout.decode().splitlines() == expected
    assert any(line.startswith("├── alpha v0.1.0 (") for line in expected), full


def test_without_patterns_the_process_ends_with_the_listing_status(kestrix, fakes, workdir):
    uv_project(workdir)
    for code in (0, 3):
        fakes.add("uv", stdout=UV_LIST, stderr="listing warning\n", exit_code=code)
        r = kestrix("show", cwd=workdir, env=clean_env(fakes.bin))
        assert (r.returncode, r.stdout.decode(), r.stderr) == (code, UV_LIST, b"listing warning\n")

    # A listing ended by a signal: status 1, and nothing of ours on the screen.
    fakes.add("uv", script="kill -TERM $$\n")
    r = kestrix("show", cwd=workdir, env=clean_env(fakes.bin))
    assert (r.returncode, r.stdout, r.stderr) == (1, b"", b"")


def test_without_patterns_the_listing_gets_the_terminal(fakes, workdir):
    uv_project(workdir)
    fakes.add("uv", script='[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo "all three on the terminal"\n')
    screen, _, _, status = run_on_pty(["show"], on_pty=("stdin", "stdout", "stderr"), cwd=workdir,
                                      env=clean_env(fakes.bin))
    assert (status, screen) == (0, b"all three on the terminal\r\n")


def test_listing_failures(kestrix, fakes, workdir):
    uv_project(workdir)
    cases = [
        (dict(stdout=UV_LIST, exit_code=2), "Error: uv pip list failed\n"),
        (dict(stdout=b"Package Version\n------- -------\nbad\xff 1.0\n"),
         "Error: invalid utf-8 sequence of 1 bytes from index 35\n"),
    ]
    for fake, error in cases:
        fakes.add("uv", **fake)
        r = kestrix("show", "bad", cwd=workdir, env=clean_env(fakes.bin))
        assert (r.returncode, r.stdout, r.stderr.decode()) == (1, b"", error)

    r = kestrix("show", "x", cwd=workdir, env=clean_env())
    assert (r.returncode, r.stderr) == (1, b"Error: uv not found on PATH\n")


def big_listing(lines: int) -> str:
    return "Package Version\n------- -------\n" + "".join(f"pkg-{i:06d} 1.0.{i}\n" for i in range(lines))


def test_a_reader_that_quits_early_ends_show_quietly(fakes, workdir):
    uv_project(workdir)
    (fakes.data / "listing").write_text(big_listing(200_000))
    fakes.add("uv", script='exec cat "$FAKE_DATA/listing"\n')
    env = clean_env(fakes.bin)
    exe = kestrix_path()
    for args in (["show", "pkg"], ["show"]):
        pipeline = subprocess.run(
            ["bash", "-c", f'"{exe}" {" ".join(args)} 2>"$ERR" | head -1; echo "${{PIPESTATUS[0]}}" >"$STATUS"'],
            cwd=workdir, env={**env, "ERR": str(workdir / "err"), "STATUS": str(workdir / "status")},
            capture_output=True, timeout=60)
        assert pipeline.stdout == (b"Package Version\n" if args == ["show"] else b"pkg-000000 1.0.0\n")
        assert (workdir / "err").read_bytes() == b"", args
        # Filtered: our own write meets the closed pipe and ends with success.
        # Unfiltered: the listing itself dies of SIGPIPE, and its status (1) is passed on.
        assert (workdir / "status").read_text().strip() == ("0" if len(args) == 2 else "1"), args

    # Standard output closed by the reader after one read.
    proc = subprocess.Popen([exe, "show", "pkg"], cwd=workdir, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    proc.stdout.read(10)
    proc.stdout.close()
    err = proc.stderr.read()
    assert (proc.wait(timeout=60), err) == (0, b"")
