"""`kestrix self update` with fake curl, pip, uv and cargo.

The install method is read from the interpreter's own path, so the path
rules are driven by running kestrix under interpreters copied into chosen
directories (virtual environments made with --copies)."""

import os
import subprocess
from pathlib import Path

import pytest

from conftest import clean_env, kestrix_path, run_on_pty

PYPI = "https://pypi.org/pypi/kestrix/json"
CRATES = "https://crates.io/api/v1/crates/kestrix"
GREEN, RESET = "\x1b[0m\x1b[32m", "\x1b[0m"
CHECKING = "Checking for updates...\n"
LAUNCH = (
    "import sys, kestrix\n"
    "try:\n    kestrix.run_cli()\n"
    "except RuntimeError as e:\n    print(f'Error: {e}', file=sys.stderr); sys.exit(1)\n"
)


def pypi_body(version: str) -> str:
    return f'{{"info": {{"name": "kestrix", "version": "{version}"}}, "releases": {{}}}}'


def crates_body(version: str) -> str:
    return f'{{"crate": {{"id": "kestrix", "max_version": "9.9.9", "newest_version": "{version}"}}}}'


@pytest.fixture
def only_fakes(fakes, tmp_path):
    """An environment whose PATH holds the fakes and `cat` only: no real pip,
    uv, cargo or curl can answer."""
    tools = tmp_path / "tools"
    tools.mkdir()
    (tools / "cat").symlink_to("/bin/cat")

    def make(**overrides) -> dict[str, str]:
        return clean_env(PATH=f"{fakes.bin}:{tools}", **overrides)

    return make


def calls(fakes) -> dict[str, list[list[str]]]:
    return {name: fakes.calls(name) for name in ("curl", "pip", "uv", "cargo") if fakes.calls(name)}


def module_dir() -> str:
    """Where the installed kestrix module lives, asked of the launcher's interpreter."""
    with open(kestrix_path()) as script:
        python = script.readline()[2:].strip()
    return subprocess.check_output(
        [python, "-c", "import kestrix, os; print(os.path.dirname(kestrix.__file__))"], text=True).strip()


def interpreter_in(venv: Path) -> Path:
    """A copied (not linked) interpreter inside `venv`, so the process's
    executable path really lies there."""
    with open(kestrix_path()) as script:
        python = script.readline()[2:].strip()
    subprocess.run([python, "-m", "venv", "--copies", "--without-pip", str(venv)], check=True)
    return venv / "bin" / "python3"


def run_under(python: Path, env: dict[str, str], *args: str) -> subprocess.CompletedProcess:
    env = dict(env, PYTHONPATH=module_dir())
    return subprocess.run([str(python), "-c", LAUNCH, *args], env=env, capture_output=True, timeout=60)


# Where the interpreter lies, VIRTUAL_ENV, what pip / uv answer, and which
# registry must then be asked with which programs consulted.
@pytest.mark.parametrize("place, venv_var, programs, want_calls", [
    (".cargo/env", None, {"pip": 0},
     {"curl": [["-s", CRATES]]}),
    (".local/pipx/venvs/kestrix", None, {"pip": 1},
     {"curl": [["-s", PYPI]]}),
    ("envs/project", "envs/project", {"pip": 1},
     {"curl": [["-s", PYPI]]}),
    # A neighbour whose name only begins like the active environment.
    ("envs/project2", "envs/project", {"pip": 0},
     {"pip": [["show", "kestrix"]], "curl": [["-s", PYPI]]}),
    ("envs/project2", "envs/project", {"pip": 1, "uv": 0},
     {"pip": [["show", "kestrix"]], "curl": [["-s", CRATES]]}),
    ("envs/plain", None, {"uv": 0},
     {"uv": [["pip", "show", "kestrix"]], "curl": [["-s", PYPI]]}),
    ("envs/plain", None, {"uv": 1},
     {"uv": [["pip", "show", "kestrix"]], "curl": [["-s", CRATES]]}),
])
def test_install_method_detection(tmp_path, fakes, only_fakes, place, venv_var, programs, want_calls):
    python = interpreter_in(tmp_path / place)
    for name, code in programs.items():
        fakes.add(name, exit_code=code)
    registry = want_calls["curl"][0][1]
    fakes.add("curl", stdout=pypi_body("0.8.8") if registry == PYPI else crates_body("0.8.8"))
    env = only_fakes(VIRTUAL_ENV=str(tmp_path / venv_var) if venv_var else None)

    done = run_under(python, env, "self", "update")
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode() == CHECKING + "Already up to date (v0.8.8)\n"
    assert done.stderr == b""
    assert calls(fakes) == want_calls


@pytest.mark.parametrize("pip_answers, want_calls", [
    # In both cargo's list and pip: pip is asked again and still decides.
    ("0 0", {"pip": [["show", "kestrix"]] * 2, "curl": [["-s", PYPI]]}),
    ("0 1", {"pip": [["show", "kestrix"]] * 2, "curl": [["-s", CRATES]]}),
    ("1 0", {"pip": [["show", "kestrix"]], "curl": [["-s", CRATES]]}),
])
def test_cargo_listing_makes_pip_answer_twice(fakes, only_fakes, kestrix, pip_answers, want_calls):
    fakes.add("cargo", stdout="ripgrep v14.1.0:\n    rg\nkestrix v0.8.8:\n    kestrix\n")
    # Each call of pip takes the next answer from the list.
    (fakes.data / "pip.answers").write_text(pip_answers)
    fakes.add("pip", script='set -- $(cat "$FAKE_DATA/pip.answers")\n'
                            'echo "${*:2}" > "$FAKE_DATA/pip.answers"\nexit $1\n')
    registry = want_calls["curl"][0][1]
    fakes.add("curl", stdout=pypi_body("0.8.8") if registry == PYPI else crates_body("0.8.8"))
    done = kestrix("self", "update", env=only_fakes())
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode() == CHECKING + "Already up to date (v0.8.8)\n"
    assert calls(fakes) == dict(want_calls, cargo=[["install", "--list"]])


@pytest.mark.parametrize("pip_show, body, upgrade, want_out, want_err, want_upgrade", [
    # pip installed: an older published version counts as new.
    (0, pypi_body("0.8.7"), 0,
     "New version available: v0.8.7\nCurrent version: v0.8.8\nInstalling via pip...\n"
     "upgrade output\nSuccessfully updated to v0.8.7\n",
     "", ("pip", ["install", "--upgrade", "kestrix"])),
    (0, pypi_body("0.9.0"), 1,
     "New version available: v0.9.0\nCurrent version: v0.8.8\nInstalling via pip...\nupgrade output\n",
     "Error: pip install --upgrade failed\n", ("pip", ["install", "--upgrade", "kestrix"])),
    # Not known to pip: cargo's registry and cargo's upgrade.
    (1, crates_body("1.0.0"), 0,
     "New version available: v1.0.0\nCurrent version: v0.8.8\nInstalling via cargo...\n"
     "upgrade output\nSuccessfully updated to v1.0.0\n",
     "", ("cargo", ["install", "kestrix", "--force"])),
    (1, crates_body("1.0.0"), 101,
     "New version available: v1.0.0\nCurrent version: v0.8.8\nInstalling via cargo...\nupgrade output\n",
     "Error: cargo install failed\n", ("cargo", ["install", "kestrix", "--force"])),
])
def test_differing_version_runs_the_upgrade(fakes, only_fakes, kestrix, pip_show, body, upgrade, want_out,
                                            want_err, want_upgrade):
    tool, args = want_upgrade
    fakes.add("curl", stdout=body)
    # One fake answers both `show` and the upgrade.
    fakes.add(tool, script=(
        f'if [ "$1" = show ]; then exit {pip_show}; fi\n'
        f'echo "upgrade output"\nexit {upgrade}\n'))
    if tool == "cargo":
        fakes.add("pip", exit_code=pip_show)
    done = kestrix("self", "update", env=only_fakes())
    assert done.stdout.decode() == CHECKING + want_out
    assert done.stderr.decode() == want_err
    assert done.returncode == (1 if want_err else 0)
    assert fakes.calls(tool)[-1] == args


def test_pip_missing_uses_uv_and_reports_pips_name(fakes, only_fakes, kestrix):
    fakes.add("curl", stdout=pypi_body("0.9.1"))
    fakes.add("uv", script='[ "$2" = install ] && exit 2\nexit 0\n')
    done = kestrix("self", "update", env=only_fakes())
    assert done.returncode == 1
    assert done.stdout.decode() == (
        CHECKING + "New version available: v0.9.1\nCurrent version: v0.8.8\nInstalling via pip...\n")
    assert done.stderr.decode() == "Error: pip install --upgrade failed\n"
    assert fakes.calls("uv") == [["pip", "show", "kestrix"], ["pip", "install", "--upgrade", "kestrix"]]


def test_no_upgrader_at_all(fakes, only_fakes, kestrix):
    """Neither pip nor uv can be started: cargo's registry is asked, and its
    upgrade cannot start either."""
    fakes.add("curl", stdout=crates_body("2.0.0"))
    done = kestrix("self", "update", env=only_fakes())
    assert done.returncode == 1
    assert done.stdout.decode() == (
        CHECKING + "New version available: v2.0.0\nCurrent version: v0.8.8\nInstalling via cargo...\n")
    assert done.stderr.decode() == "Error: Failed to run cargo install\n"


@pytest.mark.parametrize("pip_show, curl_out, curl_code, want_err", [
    (0, "<html><body><h1>Not Found</h1></body></html>", 0,
     "No version in PyPI API response (package may not exist)"),
    (1, '{"errors":[{"detail":"Not Found"}]}', 0, "No newest_version in crates.io API response"),
    (0, b'{"info": {"version": "0.9\xff"}}', 0, "invalid utf-8 sequence of 1 bytes from index 25"),
    (1, b'{"crate": {"newest_version": "1.0\xe2\x82', 0, "incomplete utf-8 byte sequence from index 33"),
    (0, "", 6, "Failed to fetch latest version from PyPI"),
    (1, "", 7, "Failed to fetch latest version"),
])
def test_failed_queries_install_nothing(fakes, only_fakes, kestrix, pip_show, curl_out, curl_code, want_err):
    fakes.add("curl", stdout=curl_out, exit_code=curl_code)
    fakes.add("pip", exit_code=pip_show)
    fakes.add("cargo")
    done = kestrix("self", "update", env=only_fakes())
    assert done.returncode == 1
    assert done.stdout.decode() == CHECKING
    assert done.stderr.decode() == f"Error: {want_err}\n"
    assert fakes.calls("pip") == [["show", "kestrix"]]
    # cargo's list was read; nothing was installed.
    assert fakes.calls("cargo") == [["install", "--list"]]


def test_curl_missing(fakes, only_fakes, kestrix):
    fakes.add("pip")
    done = kestrix("self", "update", env=only_fakes())
    assert done.returncode == 1
    assert done.stderr.decode() == "Error: Failed to fetch latest version from PyPI\n"


@pytest.mark.parametrize("variable, pip_show, want_url", [
    ("KESTRIX_PYPI_URL", 0, "http://127.0.0.1:8765/pypi/kestrix/json"),
    ("KESTRIX_CRATES_URL", 1, "http://127.0.0.1:8765/api/v1/crates/kestrix"),
])
def test_registry_base_is_a_setting(fakes, only_fakes, kestrix, variable, pip_show, want_url):
    fakes.add("curl", stdout=pypi_body("0.8.8") if pip_show == 0 else crates_body("0.8.8"))
    fakes.add("pip", exit_code=pip_show)
    done = kestrix("self", "update", env=only_fakes(**{variable: "http://127.0.0.1:8765/"}))
    assert done.returncode == 0, done.stderr
    assert fakes.calls("curl") == [["-s", want_url]]


def test_spinner_on_a_terminal(fakes, only_fakes):
    fakes.add("curl", script=f"sleep 0.3\necho '{pypi_body('0.8.8')}'\n")
    fakes.add("pip")
    screen, _, err, status = run_on_pty(["self", "update"], on_pty=("stdout",), env=only_fakes())
    assert status == 0, err
    assert screen.decode() == f"{GREEN}Already up to date (v0.8.8)\r\n{RESET}"
    # The spinner drew on standard error and left its message there.
    text = err.decode()
    assert "⬆️ " in text
    assert text.endswith(" \x1b[0m Checking for updates...\r" + " " * 40 + "\r" + CHECKING)


def test_no_spinner_on_a_terminal_writes_a_green_line(fakes, only_fakes):
    fakes.add("curl", stdout=pypi_body("0.9.0"))
    fakes.add("pip")
    screen, _, err, status = run_on_pty(["self", "update"], on_pty=("stdout",), env=only_fakes(NO_SPINNER=""))
    assert status == 0, err
    assert err == b""
    assert screen.decode() == (
        f"{GREEN}Checking for updates...{RESET}\r\n"
        f"{GREEN}New version available: v0.9.0{RESET}\r\n"
        "Current version: v0.8.8\r\n"
        f"{GREEN}Installing via pip...{RESET}\r\n"
        f"{GREEN}Successfully updated to v0.9.0\r\n{RESET}"
    )
