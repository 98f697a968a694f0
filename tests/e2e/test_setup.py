"""`kestrix setup`: the install command of each project type, removal of the
local environment, dry runs, the spinner and the replayed output."""

import subprocess
from pathlib import Path

import pytest

from conftest import clean_env, kestrix_path, run_on_pty
from packages_helpers import cargo_env, cargo_workspace, poetry_project, uv_project


def test_dry_run_prints_the_commands_and_changes_nothing(kestrix, fakes, workdir):
    fakes.add("uv")
    fakes.add("cargo")
    uv_project(workdir)
    (workdir / ".venv" / "lib").mkdir(parents=True)
    r = kestrix("setup", "--frozen", "--rm", "--dry-run", cwd=workdir, env=clean_env(fakes.bin))
    assert (r.returncode, r.stdout, r.stderr) == (0, b"rm -rf .venv\nuv sync --all-extras --frozen --no-cache\n", b"")
    assert (workdir / ".venv" / "lib").is_dir()
    assert fakes.calls("uv") == []

    cargo_dir = workdir / "crate"
    cargo_dir.mkdir()
    (cargo_dir / "Cargo.toml").write_text("[package]\n")
    (cargo_dir / "target").mkdir()
    r = kestrix("setup", "--frozen", "--rm", "--dry-run", cwd=cargo_dir, env=clean_env(fakes.bin))
    assert (r.returncode, r.stdout, r.stderr) == (0, b"rm -rf .venv\nrm -rf target\ncargo build --frozen\n", b"")
    assert (cargo_dir / "target").is_dir()
    assert fakes.calls("cargo") == []


def test_each_project_runs_its_install_and_replays_the_output(kestrix, fakes, workdir):
    cases = [
        (poetry_project, "poetry", ["--frozen"], ["install", "--all-extras", "--sync"]),
        (poetry_project, "poetry", ["--rm"], ["install", "--all-extras", "--no-cache"]),
        (uv_project, "uv", [], ["sync", "--all-extras"]),
    ]
    for make, tool, flags, expected in cases:
        d = workdir / f"{tool}-{'-'.join(flags) or 'plain'}"
        d.mkdir()
        make(d)
        fakes.add(tool, stdout="Installing dependencies from lock file\n", stderr="a warning\n")
        (fakes.data / f"{tool}.calls").unlink(missing_ok=True)
        r = kestrix("setup", *flags, cwd=d, env=clean_env(fakes.bin))
        assert r.returncode == 0, r.stderr
        assert fakes.calls(tool) == [expected]
        # Without a terminal there is no spinner and no success line: only the tool's own output.
        assert (r.stdout, r.stderr) == (b"Installing dependencies from lock file\n", b"a warning\n")


def test_failed_install_reports_after_replaying_the_output(kestrix, fakes, workdir):
    uv_project(workdir)
    fakes.add("uv", stdout="Resolved 3 packages\n", stderr="error: no such package\n", exit_code=2)
    r = kestrix("setup", cwd=workdir, env=clean_env(fakes.bin))
    assert r.returncode == 1
    assert r.stdout == b"Resolved 3 packages\n"
    assert r.stderr == b"error: no such package\nError: uv sync failed\n"


def test_missing_tool_and_missing_project(kestrix, fakes, workdir):
    poetry_project(workdir)
    # Only our own directory on PATH: the machine's poetry must not count.
    r = kestrix("setup", cwd=workdir, env=clean_env(None, PATH=str(fakes.bin)))
    assert (r.returncode, r.stderr) == (1, b"Error: poetry not found on PATH\n")

    empty = workdir / "empty"
    empty.mkdir()
    (empty / ".venv").mkdir()
    r = kestrix("setup", "--rm", cwd=empty, env=clean_env(fakes.bin))
    assert (r.returncode, r.stderr) == (1, b"Error: No uv/poetry/cargo project found\n")
    assert not (empty / ".venv").exists(), "the environment goes before the project is looked for"


def test_a_tool_that_cannot_be_started_is_named(kestrix, fakes, workdir):
    # On PATH and executable, but its interpreter is missing: the start fails.
    cases = [(uv_project, "uv", b"Error: Failed to run uv sync\n"),
             (poetry_project, "poetry", b"Error: Failed to run poetry install\n"),
             (lambda d: (d / "Cargo.toml").write_text("[package]\n"), "cargo", b"Error: Failed to run cargo build\n")]
    for make, tool, error in cases:
        d = workdir / tool
        d.mkdir()
        make(d)
        broken = fakes.bin / tool
        broken.write_text("#!/nonexistent/interpreter\n")
        broken.chmod(0o755)
        r = kestrix("setup", cwd=d, env=clean_env(None, PATH=str(fakes.bin)))
        assert (r.returncode, r.stdout, r.stderr) == (1, b"", error), tool


def test_rm_removes_a_venv_deeper_than_the_open_file_limit(kestrix, fakes, workdir):
    import resource

    uv_project(workdir)
    fakes.add("uv")
    deepest = workdir / ".venv"
    for level in range(1500):  # made with relative steps: the full path would pass PATH_MAX
        deepest.mkdir()
        if level % 300 == 0:
            (deepest / "mod.py").write_text("")
        deepest = deepest / "d"
    limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (256, 256))  # noqa: E731
    r = subprocess.run([kestrix_path(), "setup", "--rm"], cwd=workdir, env=clean_env(fakes.bin), capture_output=True,
                       preexec_fn=limit, timeout=60)
    assert (r.returncode, r.stderr) == (0, b"")
    assert not (workdir / ".venv").exists()
    assert fakes.calls("uv") == [["sync", "--all-extras", "--no-cache"]]


def test_rm_names_the_cause_when_removal_fails(kestrix, fakes, workdir):
    # An immutable file: not even root may delete it.
    uv_project(workdir)
    fakes.add("uv")
    locked = workdir / ".venv" / "lib" / "site.py"
    locked.parent.mkdir(parents=True)
    locked.write_text("")
    if subprocess.run(["chattr", "+i", str(locked)], capture_output=True).returncode != 0:
        pytest.skip("the file system cannot make a file immutable")
    try:
        r = kestrix("setup", "--rm", cwd=workdir, env=clean_env(fakes.bin))
        assert (r.returncode, r.stdout, r.stderr.decode()) == (
            1, b"", "Error: Failed to remove .venv: cannot remove .venv/lib/site.py: Operation not permitted "
                    "(os error 1)\n")
        assert locked.exists() and fakes.calls("uv") == []
    finally:
        subprocess.run(["chattr", "-i", str(locked)], check=True)


def test_rm_on_a_symlinked_venv_removes_the_link_only(kestrix, fakes, tmp_path, workdir):
    outside = tmp_path / "shared-env"
    (outside / "lib" / "python3.12").mkdir(parents=True)
    (outside / "lib" / "python3.12" / "site.py").write_text("keep me\n")
    (outside / "pyvenv.cfg").write_text("home = /usr/bin\n")
    before = sorted(p.relative_to(outside) for p in outside.rglob("*"))
    uv_project(workdir)
    (workdir / ".venv").symlink_to(outside, target_is_directory=True)
    fakes.add("uv")

    r = kestrix("setup", "--rm", cwd=workdir, env=clean_env(fakes.bin))
    assert r.returncode == 0, r.stderr
    assert not (workdir / ".venv").is_symlink() and not (workdir / ".venv").exists()
    assert sorted(p.relative_to(outside) for p in outside.rglob("*")) == before
    assert (outside / "lib" / "python3.12" / "site.py").read_text() == "keep me\n"
    assert fakes.calls("uv") == [["sync", "--all-extras", "--no-cache"]]


def test_rm_in_a_cargo_workspace_unlinks_target_and_builds_for_real(kestrix, tmp_path, workdir):
    cargo_workspace(workdir)
    elsewhere = tmp_path / "build-cache"
    (elsewhere / "debug").mkdir(parents=True)
    (elsewhere / "debug" / "keep.txt").write_text("x")
    (workdir / "target").symlink_to(elsewhere, target_is_directory=True)
    (workdir / ".venv").mkdir()

    r = kestrix("setup", "--rm", cwd=workdir, env=cargo_env(), timeout=300)
    assert r.returncode == 0, r.stderr
    assert not (workdir / ".venv").exists()
    assert (elsewhere / "debug" / "keep.txt").read_text() == "x"
    # cargo built into a fresh target directory of its own.
    assert (workdir / "target").is_dir() and not (workdir / "target").is_symlink()
    assert (workdir / "target" / "debug").is_dir()
    assert b"Compiling alpha" in r.stderr


def test_on_a_terminal_the_spinner_gives_way_to_a_success_line(fakes, workdir):
    uv_project(workdir)
    fakes.add("uv", script='sleep 0.3; echo "Installed 3 packages"\n')
    screen, out, err, status = run_on_pty(["setup"], on_pty=("stdout", "stderr"), cwd=workdir,
                                          env=clean_env(fakes.bin))
    assert status == 0, screen
    text = screen.decode()
    assert "Installing dependencies with uv..." in text
    assert "\r\x1b[K\x1b[0m\x1b[32m✓ Installation complete\r\n\x1b[0m" in text
    assert text.endswith("Installed 3 packages\r\n")

    # NO_SPINNER: the same run prints only the tool's output.
    screen, out, err, status = run_on_pty(["setup"], on_pty=("stdout", "stderr"), cwd=workdir,
                                          env=clean_env(fakes.bin, NO_SPINNER=""))
    assert (status, screen) == (0, b"Installed 3 packages\r\n")
