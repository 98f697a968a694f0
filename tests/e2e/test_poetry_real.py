"""`setup`, `show` and `update` through Debian's real Poetry, offline: tiny
wheels on a simple index of our own, a project locked at the old versions,
newer ones published afterwards, and every reported version checked against
poetry.lock and the project's environment."""

import shutil
import subprocess

import pytest

from conftest import kestrix_path, run_on_pty
from real_tools import (POETRY, SimpleIndex, answer_picker, installed_versions, poetry_env, poetry_lock_versions,
                        poetry_pyproject)

if not shutil.which(POETRY):
    pytest.skip("Debian's python3-poetry is not installed", allow_module_level=True)

OLD = {"alpha": "1.0.0", "alpha-tools": "1.0.0", "beta": "1.0.0"}
NEW = {"alpha": "1.1.0", "alpha-tools": "1.0.1", "beta": "1.2.0"}
DOWN = "\x1b[B"


def publish_old(index: SimpleIndex):
    index.reset()
    index.publish("alpha", "1.0.0")
    index.publish("alpha-tools", "1.0.0")
    index.publish("beta", "1.0.0", ("alpha>=1.0",))


def publish_new(index: SimpleIndex):
    index.publish("alpha", "1.1.0")
    index.publish("alpha-tools", "1.0.1")
    index.publish("beta", "1.2.0", ("alpha>=1.1",))


@pytest.fixture(scope="module")
def index(tmp_path_factory):
    wheels = tmp_path_factory.mktemp("wheels")
    served = SimpleIndex(wheels)
    yield served
    served.close()


@pytest.fixture(scope="module")
def locked_template(index, tmp_path_factory):
    """A project locked and installed at the old versions, made once: poetry
    is slow, so each test works on a copy of it."""
    root = tmp_path_factory.mktemp("poetry-template")
    project = root / "app"
    project.mkdir()
    (project / "pyproject.toml").write_text(poetry_pyproject(index.url, {"alpha-tools": "^1.0", "beta": "^1.0"}))
    publish_old(index)
    env = poetry_env(root)
    for args in (["lock"], ["install", "--no-root"]):
        r = subprocess.run([POETRY, *args], cwd=project, env=env, capture_output=True, timeout=180)
        assert r.returncode == 0, r.stderr.decode() + r.stdout.decode()
    assert poetry_lock_versions(project) == OLD
    return project


@pytest.fixture
def app(locked_template, index, tmp_path):
    """(project, env): a copy of the locked project with the old versions
    published, Poetry's cache and configuration in this test's directory."""
    publish_old(index)
    project = tmp_path / "app"
    shutil.copytree(locked_template, project, symlinks=True)
    return project, poetry_env(tmp_path)


def poetry_show(project, env) -> bytes:
    return subprocess.run([POETRY, "show"], cwd=project, env=env, capture_output=True, check=True).stdout


def kestrix(args, project, env, timeout=180):
    return subprocess.run([kestrix_path(), *args], cwd=project, env=env, capture_output=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


def test_update_everything_moves_the_lock_and_the_environment(app, index):
    project, env = app
    publish_new(index)
    r = kestrix(["update"], project, env)
    assert (r.returncode, r.stdout) == (0, b""), r.stderr
    assert poetry_lock_versions(project) == NEW
    assert {k: installed_versions(project)[k] for k in NEW} == NEW


def test_named_update_reports_the_versions_of_the_lock_under_forced_colour(app, index):
    # Hyper sets TERM_PROGRAM for every shell, and Poetry then colours its
    # listings even on a pipe: the names must still be read as plain text.
    project, env = app
    env["TERM_PROGRAM"] = "Hyper"
    publish_new(index)
    screen, _, _, status = run_on_pty(["update", "-y", "tools"], on_pty=("stdout", "stderr"), cwd=project, env=env,
                                      timeout=180)
    assert status == 0, screen
    assert (b"[1/1] \x1b[32m[alpha-tools]\x1b[0m bumped from \x1b[33mv1.0.0\x1b[0m -> \x1b[32mv1.0.1\x1b[0m"
            in screen), screen
    assert poetry_lock_versions(project) == {**OLD, "alpha-tools": "1.0.1"}
    assert installed_versions(project)["alpha-tools"] == "1.0.1"


def test_single_choice_picker_updates_the_picked_package(app, index):
    project, env = app
    env["NO_SPINNER"] = "1"
    publish_new(index)
    first, lines, status = answer_picker(["update", "alpha"], project, env, [DOWN, "\r"])
    assert first[1:3] == ["> alpha", "  alpha-tools"], first
    assert status == 0, lines
    assert "? Select a package: alpha-tools" in lines
    assert poetry_lock_versions(project) == {**OLD, "alpha-tools": "1.0.1"}


def test_multi_choice_picker_updates_the_checked_packages(app, index):
    project, env = app
    env["NO_SPINNER"] = "1"
    publish_new(index)
    # alpha, then down past alpha-tools to beta
    _, lines, status = answer_picker(["update", "alpha", "beta"], project, env, [" ", DOWN, DOWN, " ", "\r"])
    assert status == 0, lines
    assert "? Select packages (space to toggle, enter to confirm): Selected: alpha, beta" in lines
    assert poetry_lock_versions(project) == {**OLD, "alpha": "1.1.0", "beta": "1.2.0"}


def test_show_with_and_without_patterns(app):
    project, env = app
    listing = poetry_show(project, env)
    r = kestrix(["show"], project, env)
    assert (r.returncode, r.stdout) == (0, listing)

    r = kestrix(["show", "TOOLS", "bet"], project, env)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.decode().splitlines()
    assert [line.split()[:2] for line in lines] == [["alpha-tools", "1.0.0"], ["beta", "1.0.0"]]
    assert lines == [line for line in listing.decode().splitlines() if "tools" in line or "bet" in line]


def test_setup_rm_frozen_reinstalls_exactly_the_lock(app, index):
    project, env = app
    publish_new(index)  # a frozen install must not pick these up
    stale = next(project.glob(".venv/lib/python3*/site-packages")) / "stale.py"
    stale.write_text("")
    r = kestrix(["setup", "--rm", "--frozen"], project, env)
    assert r.returncode == 0, r.stderr
    assert not stale.exists()
    assert poetry_lock_versions(project) == OLD
    assert {k: installed_versions(project)[k] for k in OLD} == OLD


def test_setup_frozen_without_a_lock_refuses_and_writes_nothing(app):
    project, env = app
    (project / "poetry.lock").unlink()
    for args in (["setup", "--frozen"], ["setup", "--frozen", "--dry-run"]):
        r = kestrix(args, project, env)
        assert (r.returncode, r.stdout, r.stderr) == (
            1, b"", b"Error: poetry.lock not found: a frozen install needs the lock file\n"), args
    assert not (project / "poetry.lock").exists()


def test_a_project_with_a_project_table_and_poetry_lock_is_a_poetry_project(app):
    # Poetry 2 writes the standard [project] table; its lock still says Poetry.
    project, env = app
    text = (project / "pyproject.toml").read_text()
    (project / "pyproject.toml").write_text('[project]\nname = "app"\nversion = "0.1.0"\n\n' + text)
    site = next(project.glob(".venv/lib/python3*/site-packages"))
    for gone in ("beta", "beta-1.0.0.dist-info"):  # so the install has work to do
        shutil.rmtree(site / gone)
    r = kestrix(["setup"], project, env)
    assert r.returncode == 0, r.stderr
    assert b"Installing dependencies from lock file" in r.stdout
    assert {k: installed_versions(project)[k] for k in OLD} == OLD

    r = kestrix(["show", "beta"], project, env)
    assert (r.returncode, r.stdout.split()[:2]) == (0, [b"beta", b"1.0.0"]), r.stderr
