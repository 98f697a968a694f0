"""`kestrix docker build` with a fake `docker` first on PATH."""

import os
from pathlib import Path

import pexpect
import pytest

from conftest import clean_env


def real(path: Path) -> str:
    return os.path.realpath(path)


@pytest.fixture
def project(workdir):
    (workdir / "Dockerfile").write_text("FROM scratch\n")
    sub = workdir / "sub"
    sub.mkdir()
    (sub / "Dockerfile.dev").write_text("FROM scratch\n")
    return workdir


@pytest.mark.parametrize("args, want", [
    ([], lambda w: ["build", "-f", f"{w}/Dockerfile", w]),
    (["-f", "sub/Dockerfile.dev", "-t", "app:1", "--no-cache"],
     lambda w: ["build", "-f", f"{w}/sub/Dockerfile.dev", "-t", "app:1", "--no-cache", f"{w}/sub"]),
    # The context is passed exactly as typed, not resolved.
    (["-f", "sub/Dockerfile.dev", "-c", "."], lambda w: ["build", "-f", f"{w}/sub/Dockerfile.dev", "."]),
    (["--tag=web", "--context", "../nowhere"], lambda w: ["build", "-f", f"{w}/Dockerfile", "-t", "web", "../nowhere"]),
])
def test_argument_vector(project, fakes, kestrix, args, want):
    fakes.add("docker", stdout="docker's own output\n")
    done = kestrix("docker", "build", *args, cwd=project, env=clean_env(fakes.bin))
    w = real(project)
    assert done.returncode == 0, done.stderr
    assert fakes.calls("docker") == [want(w)]
    path = want(w)[2]
    assert done.stderr.decode() == f"Building: {path}\n"
    assert done.stdout == b"docker's own output\n"


def test_shorthand_and_symlinked_dockerfile(project, fakes, kestrix):
    """A link's target is built, and its directory is the context."""
    links = project / "links"
    links.mkdir()
    (links / "Dockerfile").symlink_to(project / "sub" / "Dockerfile.dev")
    fakes.add("docker")
    done = kestrix("build", "-f", "links/Dockerfile", cwd=project, env=clean_env(fakes.bin))
    w = real(project)
    assert done.returncode == 0, done.stderr
    assert fakes.calls("docker") == [["build", "-f", f"{w}/sub/Dockerfile.dev", f"{w}/sub"]]
    assert done.stderr.decode() == f"Building: {w}/sub/Dockerfile.dev\n"


@pytest.mark.parametrize("args, where", [
    ([], "cwd"),
    (["-f", "missing/Dockerfile"], "typed"),
])
def test_missing_dockerfile_runs_nothing(workdir, fakes, kestrix, args, where):
    fakes.add("docker")
    done = kestrix("docker", "build", *args, cwd=workdir, env=clean_env(fakes.bin))
    shown = f"{real(workdir)}/Dockerfile" if where == "cwd" else "missing/Dockerfile"
    assert done.returncode == 1
    assert done.stdout == b""
    assert done.stderr.decode() == f"Error: Dockerfile path not found: {shown}\n"
    assert fakes.calls("docker") == []


@pytest.mark.parametrize("script, want", [
    ("exit 3\n", "docker build exited with exit status: 3"),
    ("kill -KILL $$\n", "docker build exited with signal: 9 (SIGKILL)"),
    ("ulimit -c 0; kill -TERM $$\n", "docker build exited with signal: 15 (SIGTERM)"),
])
def test_failed_build_names_the_status(project, fakes, kestrix, script, want):
    fakes.add("docker", script=script)
    done = kestrix("docker", "build", cwd=project, env=clean_env(fakes.bin))
    assert done.returncode == 1
    assert done.stderr.decode() == f"Building: {real(project)}/Dockerfile\nError: {want}\n"


def test_docker_not_on_path(project, kestrix, tmp_path):
    empty = tmp_path / "empty"
    empty.mkdir()
    done = kestrix("docker", "build", cwd=project, env=clean_env(PATH=str(empty)))
    assert done.returncode == 1
    assert done.stderr.decode() == (
        f"Building: {real(project)}/Dockerfile\n"
        "Error: Failed to run docker build\n"
    )


def test_client_gets_the_terminal(project, fakes, kestrix_pty):
    """Run in the foreground: the client sees a terminal on all three streams."""
    fakes.add("docker", script='[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo "all terminals"\n')
    child = kestrix_pty("docker", "build", cwd=project, env=clean_env(fakes.bin))
    child.expect_exact(f"Building: {real(project)}/Dockerfile\r\n")
    child.expect_exact("all terminals\r\n")
    child.expect_exact(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0
