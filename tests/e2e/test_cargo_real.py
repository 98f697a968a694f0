"""`setup`, `show` and `update` through the real Cargo, offline: a local
registry of tiny crates replacing crates.io, a private CARGO_HOME, a project
locked at the old versions, newer ones published afterwards, and every
reported version checked against Cargo.lock."""

import re
import subprocess

import pytest

from conftest import kestrix_path, run_on_pty
from real_tools import LocalRegistry, answer_picker, cargo_home_env, cargo_lock_versions, cargo_project

DOWN, RIGHT = "\x1b[B", "\x1b[C"
DEPS = 'alpha = "1"\nalpha_tools = "0.3"\nbeta = "1"\n'
OLD = {"alpha": ["1.0.0"], "alpha_tools": ["0.3.0"], "app": ["0.1.0"], "beta": ["1.0.0"]}


def kestrix(args, project, env, timeout=120):
    return subprocess.run([kestrix_path(), *args], cwd=project, env=env, capture_output=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


def lock(project, env):
    subprocess.run(["cargo", "generate-lockfile"], cwd=project, env=env, check=True, capture_output=True)


@pytest.fixture
def registry(tmp_path) -> LocalRegistry:
    reg = LocalRegistry(tmp_path / "registry")
    reg.publish("alpha", "1.0.0")
    reg.publish("alpha_tools", "0.3.0")
    reg.publish("beta", "1.0.0", {"alpha": "1"})
    return reg


def publish_new(reg: LocalRegistry):
    reg.publish("alpha", "1.0.1")
    reg.publish("alpha_tools", "0.3.2")
    reg.publish("beta", "1.1.0", {"alpha": "1"})


@pytest.fixture
def app(tmp_path, registry):
    """(project, env, registry): the app locked at the old versions."""
    env = cargo_home_env(tmp_path)
    project = cargo_project(tmp_path / "app", registry, DEPS)
    lock(project, env)
    assert cargo_lock_versions(project) == OLD
    return project, env, registry


def test_update_everything_moves_the_lock(app):
    project, env, registry = app
    publish_new(registry)
    r = kestrix(["update"], project, env)
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"")
    assert cargo_lock_versions(project) == {"alpha": ["1.0.1"], "alpha_tools": ["0.3.2"], "app": ["0.1.0"],
                                            "beta": ["1.1.0"]}


def test_named_update_under_forced_colour_and_ascii_trees(app):
    project, env, registry = app
    env["CARGO_TERM_COLOR"] = "always"
    with (project / ".cargo" / "config.toml").open("a") as f:
        f.write("\n[term]\nunicode = false\n")
    publish_new(registry)
    screen, _, _, status = run_on_pty(["update", "-y", "tools"], on_pty=("stdout", "stderr"), cwd=project, env=env,
                                      timeout=120)
    assert status == 0, screen
    assert (b"[1/1] \x1b[32m[alpha_tools]\x1b[0m bumped from \x1b[33mv0.3.0\x1b[0m -> \x1b[32mv0.3.2\x1b[0m"
            in screen), screen
    assert cargo_lock_versions(project) == {**OLD, "alpha_tools": ["0.3.2"]}

    # The tool's own output, only replayed, keeps its colour.
    r = kestrix(["update", "-v", "-y", "beta"], project, env)
    assert r.returncode == 0, r.stderr
    assert re.search(rb"\x1b\[[0-9;]*m\s*Updating\x1b\[0m beta v1.0.0 -> v1.1.0", r.stderr), r.stderr
    assert cargo_lock_versions(project)["beta"] == ["1.1.0"]


def alpha_at_two_majors(tmp_path, registry, deps: str):
    """(project, env): the app locked with alpha 1.0.0 and 2.0.0, then
    alpha 1.0.1 and 2.0.3 published."""
    registry.publish("alpha", "2.0.0")
    env = cargo_home_env(tmp_path)
    project = cargo_project(tmp_path / "app", registry, deps)
    lock(project, env)
    registry.publish("alpha", "1.0.1")
    registry.publish("alpha", "2.0.3")
    return project, env


def test_a_crate_in_the_graph_twice_is_named_with_its_version(tmp_path, registry):
    # The app wants alpha 2 itself, and beta pulls in alpha 1.
    project, env = alpha_at_two_majors(tmp_path, registry, 'alpha = "2"\nbeta = "1"\n')
    r = kestrix(["update", "--dry-run", "alpha"], project, env)
    assert (r.returncode, r.stdout, r.stderr) == (0, b"cargo update -p alpha@2.0.0\n", b"")

    screen, _, _, status = run_on_pty(["update", "-y", "alpha"], on_pty=("stdout", "stderr"), cwd=project, env=env,
                                      timeout=120)
    assert status == 0, screen
    assert b"[1/1] \x1b[32m[alpha]\x1b[0m bumped from \x1b[33mv2.0.0\x1b[0m -> \x1b[32mv2.0.3\x1b[0m" in screen, screen
    assert cargo_lock_versions(project)["alpha"] == ["1.0.0", "2.0.3"]


def test_a_renamed_dependency_is_named_with_the_version_listed_first(tmp_path, registry):
    # alpha at two majors, both direct: the listing shows both.
    project, env = alpha_at_two_majors(tmp_path, registry,
                                       'alpha = "1"\nalpha2 = { package = "alpha", version = "2" }\n')
    r = kestrix(["update", "--dry-run", "alpha"], project, env)
    assert (r.returncode, r.stdout, r.stderr) == (0, b"cargo update -p alpha@1.0.0\n", b"")
    r = kestrix(["update", "alpha"], project, env)
    assert (r.returncode, r.stderr) == (0, b"")
    assert cargo_lock_versions(project)["alpha"] == ["1.0.1", "2.0.0"]


def test_single_choice_picker(app):
    project, env, registry = app
    publish_new(registry)
    first, lines, status = answer_picker(["update", "alpha"], project, env, [DOWN, "\r"])
    assert first[1:3] == ["> alpha", "  alpha_tools"], first
    assert status == 0, lines
    assert "? Select a package: alpha_tools" in lines
    assert "[1/1] [alpha_tools] bumped from v0.3.0 -> v0.3.2" in lines
    assert cargo_lock_versions(project) == {**OLD, "alpha_tools": ["0.3.2"]}


def test_multi_choice_picker_reports_each_package(app):
    project, env, registry = app
    publish_new(registry)
    _, lines, status = answer_picker(["update", "alpha", "beta"], project, env, [RIGHT, "\r"])  # all
    assert status == 0, lines
    assert "? Select packages (space to toggle, enter to confirm): Selected: alpha, alpha_tools, beta" in lines
    for report in ("[1/3] [alpha] bumped from v1.0.0 -> v1.0.1", "[2/3] [alpha_tools] bumped from v0.3.0 -> v0.3.2",
                   "[3/3] [beta] bumped from v1.0.0 -> v1.1.0"):
        assert report in lines, lines
    assert cargo_lock_versions(project) == {"alpha": ["1.0.1"], "alpha_tools": ["0.3.2"], "app": ["0.1.0"],
                                            "beta": ["1.1.0"]}


def test_show_with_and_without_patterns(app):
    project, env, _ = app
    tree = subprocess.run(["cargo", "tree"], cwd=project, env=env, capture_output=True, check=True).stdout
    r = kestrix(["show"], project, env)
    assert (r.returncode, r.stdout) == (0, tree)
    r = kestrix(["show", "ALPHA"], project, env)
    assert r.returncode == 0, r.stderr
    assert r.stdout.decode().splitlines() == ["├── alpha v1.0.0", "├── alpha_tools v0.3.0", "    └── alpha v1.0.0"]


def test_setup_rm_frozen_builds_exactly_the_lock_offline(app):
    project, env, registry = app
    publish_new(registry)  # a frozen build must not pick these up
    (project / "target" / "debug").mkdir(parents=True)
    (project / "target" / "debug" / "stale").write_text("")
    r = kestrix(["setup", "--rm", "--frozen"], project, env, timeout=300)
    assert (r.returncode, r.stdout) == (0, b""), r.stderr
    assert not (project / "target" / "debug" / "stale").exists()
    assert b"Compiling alpha v1.0.0" in r.stderr and b"Compiling app v0.1.0" in r.stderr
    assert cargo_lock_versions(project) == OLD
    assert list((project / "target" / "debug").glob("libapp.rlib"))
