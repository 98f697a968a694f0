"""Shell completion: the scripts `KESTRIX_COMPLETE=SHELL kestrix` prints, the
candidates the program gives for a command line, and Tab in a real bash,
fish and zsh on a pseudo-terminal."""

import os
import shutil
import subprocess
import time
from pathlib import Path

import pexpect
import pytest

from conftest import clean_env, kestrix_path
from kube_helpers import Cluster

TOP = [
    "update\tUpdate Python dependencies",
    "setup\tInstall project dependencies",
    "show\tList installed packages",
    "git\tGit helper commands",
    "kube\tKubernetes helper commands",
    "docker\tDocker helper commands",
    "version\tPrint version",
    "watch\tRun a command repeatedly and highlight output changes (use -- to separate options from command)",
    "self\tSelf-management commands",
    "help\tPrint this message or the help of the given subcommand(s)",
    "sync\tSync repo: checkout default branch, pull, fetch (use --current to sync current branch only)",
    "kmg\tDescribe pod(s) and show Image lines (pod name regex-matched)",
    "track\tFollow logs from pods matching patterns (persists through restarts)",
    "build\tBuild an image from a Dockerfile",
]
TRACK_OPTIONS = [
    "--err-only\tOnly show WARNING/ERROR/CRITICAL log lines and tracebacks",
    "--simple\tUse simple output mode with context-switch headers instead of TUI",
    "--help\tPrint help",
    "-h\tPrint help",
]
PODS = [("prod", "api-7d9f-xk2"), ("prod", "apollo-1"), ("staging", "api-7d9f-xk2"), ("prod", "rapid-1")]
PACKAGES = "Package            Version\n------------------ -------\nrequests           2.32.3\nrich               13.7.1\n"


@pytest.fixture
def world(fakes, tmp_path):
    """A fake cluster with PODS, and a uv project whose listing is PACKAGES."""
    cluster = Cluster(fakes)
    cluster.pods(*PODS)
    cluster.describe("api-7d9f-xk2", "Image: registry.example/api:1.4.2\n")
    fakes.add("uv", stdout=PACKAGES)
    project = tmp_path / "project"
    project.mkdir()
    (project / "uv.lock").write_text("")
    return project


def candidates(kestrix, words, cwd, env):
    result = kestrix(*words, cwd=cwd, env={**env, "KESTRIX_COMPLETE": "complete"}, timeout=20)
    assert result.stderr == b"" and result.returncode == 0, result
    return result.stdout.decode().splitlines()


@pytest.mark.parametrize("words, expected", [
    ([""], TOP),
    (["s"], [TOP[1], TOP[2], TOP[8], TOP[10]]),
    (["kube", ""], [TOP[11], TOP[12], "help\tPrint this message or the help of the given subcommand(s)"]),
    (["kube", "track", "-"], TRACK_OPTIONS),
    (["track", "--err-only", "--"], TRACK_OPTIONS[1:3]),          # shorthand; a given option is not offered again
    (["update", "-"], ["--dry-run\tPrint commands without executing",
                       "-y\tRun command in non-interactive mode - will auto select the closest matching library",
                       "--verbose\tShow output from the underlying dependency manager (cargo/uv/poetry)",
                       "-v\tShow output from the underlying dependency manager (cargo/uv/poetry)",
                       "--help\tPrint help", "-h\tPrint help"]),
    (["build", "-t", ""], []),                                      # an option's value: left to the shell
    (["docker", "build", "--tag=app", "--no"], ["--no-cache\tDo not use cache when building"]),
    (["kube", "kmg", "ap"], ["api-7d9f-xk2\tprod", "apollo-1\tprod"]),   # each name once
    (["track", "--simple", "r"], ["rapid-1\tprod"]),
    (["show", "r"], ["requests\t", "rich\t"]),
    (["update", "-y", "req"], ["requests\t"]),
    (["watch", "-n", "1", "--", "l"], []),
    (["nosuch", ""], []),
])
def test_candidates_come_from_the_grammar_and_the_world(kestrix, world, fakes, words, expected):
    assert candidates(kestrix, words, world, clean_env(fakes.bin)) == expected


def test_failing_or_hanging_listings_give_nothing_quietly(kestrix, fakes, tmp_path):
    cluster = Cluster(fakes)
    env = clean_env(fakes.bin)
    cluster.listing("prod api-1\n", stderr="error: You must be logged in to the server\n", code=1)
    assert candidates(kestrix, ["kmg", "a"], tmp_path, env) == []
    assert candidates(kestrix, ["show", "r"], tmp_path, env) == []       # no project here

    cluster.listing("prod api-1\n", sleep=29.25)
    started = time.monotonic()
    assert candidates(kestrix, ["kmg", "a"], tmp_path, env) == []
    assert time.monotonic() - started < 4
    # The listing was ended, not left behind.
    assert subprocess.run(["pgrep", "-fx", "sleep 29.25"], capture_output=True).stdout == b""


def test_outside_names_that_would_break_the_line_are_left_out(kestrix, fakes, tmp_path):
    Cluster(fakes).listing("prod api-\x1b]0;owned\x07x\nprod -rf\nprod api-\u009b2J\nprod api-ok\n")
    assert candidates(kestrix, ["kmg", ""], tmp_path, clean_env(fakes.bin)) == ["api-ok\tprod"]


@pytest.mark.parametrize("shell, check", [
    ("bash", ["bash", "-n"]),
    ("zsh", ["zsh", "-n"]),
    ("fish", ["fish", "--no-execute"]),
])
def test_script_for_each_shell_is_valid_and_names_kestrix(kestrix, tmp_path, shell, check):
    result = kestrix(env=clean_env(KESTRIX_COMPLETE=shell))
    assert result.returncode == 0 and result.stderr == b""
    script = tmp_path / f"complete.{shell}"
    script.write_bytes(result.stdout)
    assert b"KESTRIX_COMPLETE=complete" in result.stdout and b"kestrix" in result.stdout
    checked = subprocess.run([shutil.which(check[0]), *check[1:], str(script)], capture_output=True)
    assert checked.returncode == 0, checked.stderr


def test_unknown_shell_is_an_error(kestrix):
    result = kestrix("version", env=clean_env(KESTRIX_COMPLETE="tcsh"))
    assert (result.returncode, result.stdout) == (1, b"")
    assert result.stderr == b"Error: KESTRIX_COMPLETE must be bash, zsh or fish\n"


# Real shells ------------------------------------------------------------------

def shell_env(fakes, home: Path) -> dict[str, str]:
    env = clean_env(fakes.bin, HOME=str(home), TERM="xterm", PS1="$ ", INPUTRC="/dev/null")
    bindir = str(Path(kestrix_path()).parent)
    env["PATH"] = f"{fakes.bin}:{bindir}:/usr/bin:/bin"
    return env


def finish_line(shell, suffix: str, marker: str):
    """Types `suffix` and Enter after a Tab, and waits for `marker` in what the command printed."""
    shell.send(suffix + "\r")
    shell.expect_exact(marker, timeout=15)


# Each shell started without its user's configuration, then told to load the
# script; the command echoes a product so the echo of the typed line never
# matches it.
SHELLS = {
    "bash": (["bash", "--norc", "--noprofile", "-i"], {},
             'eval "$(KESTRIX_COMPLETE=bash kestrix)"; echo loaded-$((6*7))'),
    "fish": (["fish", "--no-config", "-i"], {"XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data"},
             "KESTRIX_COMPLETE=fish kestrix | source; echo loaded-(math 6 \\* 7)"),
    "zsh": (["zsh", "-f", "-i"], {"ZDOTDIR": "."},
            'autoload -Uz compinit && compinit -u; eval "$(KESTRIX_COMPLETE=zsh kestrix)"; echo loaded-$((6*7))'),
}


@pytest.fixture
def shell(request, fakes, world, tmp_path):
    argv, dirs, load = SHELLS[request.param]
    env = shell_env(fakes, tmp_path)
    env.update({name: str(tmp_path / sub) for name, sub in dirs.items()})
    child = pexpect.spawn(argv[0], argv[1:], cwd=world, env=env, dimensions=(30, 200), encoding="utf-8",
                          timeout=15)
    child.sendline(load)
    child.expect_exact("loaded-42")
    yield child
    child.close(force=True)


@pytest.mark.parametrize("shell", list(SHELLS), indirect=True)
def test_tab_completes_in_a_real_shell(fakes, shell):
    # A command: "vers" alone would be an unknown command.
    shell.send("kestrix vers\t")
    finish_line(shell, "", "v0.8.8")
    # A subcommand after a group, then an option: "--err--help" would be an error.
    shell.send("kestrix kube tr\t")
    shell.send("--err\t")
    finish_line(shell, "--help", "Only show WARNING/ERROR/CRITICAL")
    # A pod name through a shorthand: "api" alone would also match rapid-1.
    shell.send("kestrix kmg api\t")
    finish_line(shell, "", "registry.example/api:1.4.2")
    described = [call[-1] for call in fakes.calls("kubectl") if call[:2] == ["describe", "pod"]]
    assert sorted(described) == ["api-7d9f-xk2", "api-7d9f-xk2"]
    # A package name from the project's listing: shown on the line once Tab inserts it.
    shell.send("kestrix show requ\t")
    shell.expect_exact("ests")
