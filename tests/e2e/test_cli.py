"""The command line as a user meets it: help pages, usage errors, exit
statuses, the group shorthand and colour on a terminal, from the installed
kestrix."""

import os
import subprocess

import pytest

from conftest import clean_env, kestrix_path, run_on_pty

TOP_HELP = """\
Bash command helpers

Usage: kestrix [COMMAND]

Commands:
  update   Update Python dependencies
  setup    Install project dependencies
  show     List installed packages
  git      Git helper commands
  kube     Kubernetes helper commands
  docker   Docker helper commands
  version  Print version
  watch    Run a command repeatedly and highlight output changes (use -- to separate options from command)
  self     Self-management commands
  help     Print this message or the help of the given subcommand(s)

Options:
  -h, --help  Print help
"""

GIT_SYNC_HELP = """\
Sync repo: checkout default branch, pull, fetch (use --current to sync current branch only)

Usage: kestrix git sync [OPTIONS]

Options:
      --current  Sync current branch only (pull + fetch, no checkout)
      --dry-run  Print commands without executing
  -h, --help     Print help
"""

DOCKER_BUILD_HELP = """\
Build an image from a Dockerfile

Usage: kestrix docker build [OPTIONS]

Options:
  -f, --dockerfile <PATH>  Path to the Dockerfile (default: Dockerfile in current directory)
  -t, --tag <TAG>          Image name and optional tag (e.g. myapp:latest)
      --no-cache           Do not use cache when building
  -c, --context <PATH>     Build context path (default: directory of the Dockerfile)
  -h, --help               Print help
"""

WATCH_HELP = """\
Run a command repeatedly and highlight output changes (use -- to separate options from command)

Usage: kestrix watch [OPTIONS] <COMMAND>...

Arguments:
  <COMMAND>...               Command and arguments to run (e.g. watch -n 1 -- ls -la)

Options:
  -n, --interval <INTERVAL>  Seconds between runs [default: 2]
      --no-diff              Disable diff highlighting; show raw output only
  -h, --help                 Print help
"""

WATCH_USAGE = "kestrix watch [OPTIONS] <COMMAND>..."
UPDATE_USAGE = "kestrix update [OPTIONS] [PACKAGES]..."


def usage_error(message: str, usage: str) -> str:
    return f"error: {message}\n\nUsage: {usage}\n\nFor more information, try '--help'.\n"


def tip(word: str) -> str:
    return f"unexpected argument '{word}' found\n\n  tip: to pass '{word}' as a value, use '-- {word}'"


@pytest.mark.parametrize("args, page", [
    ([], TOP_HELP),
    (["--help"], TOP_HELP),
    (["-h"], TOP_HELP),
    (["help"], TOP_HELP),
    # Only the first word is looked at for the shorthand.
    (["-h", "sync"], TOP_HELP),
    (["git", "sync", "--help"], GIT_SYNC_HELP),
    (["sync", "--help"], GIT_SYNC_HELP),
    (["help", "git", "sync"], GIT_SYNC_HELP),
    (["build", "-h"], DOCKER_BUILD_HELP),
    (["docker", "help", "build"], DOCKER_BUILD_HELP),
    (["watch", "-n", "5", "--help"], WATCH_HELP),
])
def test_help_goes_to_stdout_with_status_0(kestrix, args, page):
    r = kestrix(*args)
    assert (r.returncode, r.stdout.decode(), r.stderr) == (0, page, b"")


@pytest.mark.parametrize("shorthand, usage", [
    ("sync", "Usage: kestrix git sync [OPTIONS]"),
    ("kmg", "Usage: kestrix kube kmg [PATTERNS]..."),
    ("track", "Usage: kestrix kube track [OPTIONS] [PATTERNS]..."),
    ("build", "Usage: kestrix docker build [OPTIONS]"),
    # A top-level command is never rewritten, not even into `self update`.
    ("update", "Usage: kestrix update [OPTIONS] [PACKAGES]..."),
])
def test_group_shorthand_reaches_the_subcommand(kestrix, shorthand, usage):
    r = kestrix(shorthand, "--help")
    assert r.returncode == 0
    assert r.stdout.decode().splitlines()[2] == usage


@pytest.mark.parametrize("args, message, usage", [
    (["nosuch"], "unrecognized subcommand 'nosuch'", "kestrix [COMMAND]"),
    (["SYNC"], "unrecognized subcommand 'SYNC'", "kestrix [COMMAND]"),
    (["update", "--auto-select"], tip("--auto-select"), UPDATE_USAGE),
    (["watch", "ls", "-la"], tip("-la"), WATCH_USAGE),
    (["watch"], "the following required arguments were not provided:\n  <COMMAND>...", WATCH_USAGE),
    (["watch", "-n", "abc", "--", "ls"],
     "invalid value 'abc' for '--interval <INTERVAL>': invalid digit found in string", WATCH_USAGE),
    (["watch", "-n", "-1", "--", "ls"],
     "invalid value '-1' for '--interval <INTERVAL>': invalid digit found in string", WATCH_USAGE),
    (["watch", "-n", "18446744073709551616", "ls"],
     "invalid value '18446744073709551616' for '--interval <INTERVAL>': number too large to fit in target type",
     WATCH_USAGE),
    (["watch", "--", "ls", "--", "extra"], "unexpected argument 'extra' found", WATCH_USAGE),
    (["setup", "--rm", "--rm"], "the argument '--rm' cannot be used multiple times", "kestrix setup [OPTIONS]"),
    (["build", "-t"], "a value is required for '--tag <TAG>' but none was supplied", "kestrix docker build [OPTIONS]"),
    (["version", "now"], "unexpected argument 'now' found", "kestrix version"),
])
def test_usage_errors_go_to_stderr_with_status_2(kestrix, args, message, usage):
    r = kestrix(*args)
    assert (r.returncode, r.stdout, r.stderr.decode()) == (2, b"", usage_error(message, usage))


@pytest.mark.parametrize("group", ["git", "kube", "docker", "self"])
def test_group_alone_prints_its_help_to_stderr_with_status_2(kestrix, group):
    page = kestrix(group, "--help").stdout.decode()
    assert f"Usage: kestrix {group} <COMMAND>\n" in page
    r = kestrix(group)
    assert (r.returncode, r.stdout, r.stderr.decode()) == (2, b"", page)


def test_version_prints_exactly_the_version(kestrix):
    r = kestrix("version")
    assert (r.returncode, r.stdout, r.stderr) == (0, b"v0.8.8\n", b"")


def test_help_is_coloured_only_on_a_terminal():
    screen, out, err, status = run_on_pty(["watch", "--help"], on_pty=("stdout",))
    assert status == 0 and out == b"" and err == b""
    lines = screen.decode().replace("\r\n", "\n").splitlines()
    assert lines[2] == "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mkestrix watch\x1b[0m [OPTIONS] <COMMAND>..."
    assert lines[8] == "  \x1b[1m-n\x1b[0m, \x1b[1m--interval\x1b[0m <INTERVAL>  Seconds between runs [default: 2]"

    # Help goes to stdout: a terminal on stderr alone changes nothing.
    screen, out, err, status = run_on_pty(["watch", "--help"], on_pty=("stderr",))
    assert (screen, out.decode(), err, status) == (b"", WATCH_HELP, b"", 0)

    screen, out, err, status = run_on_pty(["watch", "--help"], on_pty=("stdout",),
                                          env=clean_env(NO_COLOR="1"))
    assert screen.decode().replace("\r\n", "\n") == WATCH_HELP


def test_errors_are_coloured_only_when_stderr_is_a_terminal():
    screen, out, err, status = run_on_pty(["update", "--x"], on_pty=("stderr",))
    assert status == 2 and out == b""
    assert screen.decode().replace("\r\n", "\n") == (
        "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m--x\x1b[0m' found\n"
        "\n"
        "  \x1b[32mtip:\x1b[0m to pass '\x1b[33m--x\x1b[0m' as a value, use '\x1b[32m-- --x\x1b[0m'\n"
        "\n"
        "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mkestrix update\x1b[0m [OPTIONS] [PACKAGES]...\n"
        "\n"
        "For more information, try '\x1b[1m--help\x1b[0m'.\n")

    screen, out, err, status = run_on_pty(["update", "--x"], on_pty=("stdout",))
    assert (screen, out, err.decode(), status) == (b"", b"", usage_error(tip("--x"), UPDATE_USAGE), 2)


@pytest.mark.parametrize("args, what", [(["version"], "version"), (["--help"], "help"), ([], "help")])
def test_a_failed_write_of_help_or_version_is_an_error_and_a_gone_reader_is_not(args, what):
    with open("/dev/full", "wb") as full:
        done = subprocess.run([kestrix_path(), *args], stdout=full, stderr=subprocess.PIPE, env=clean_env(),
                              timeout=30)
    assert (done.returncode, done.stderr) == (
        1, f"Error: Failed to print {what}: No space left on device (os error 28)\n".encode())
    # `| head -c0`: the reader is gone before anything is written.
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        done = subprocess.run([kestrix_path(), *args], stdout=write_end, stderr=subprocess.PIPE, env=clean_env(),
                              timeout=30)
    finally:
        os.close(write_end)
    assert (done.returncode, done.stderr) == (0, b"")


def test_arguments_reach_outside_programs_as_the_exact_bytes_given(fakes, workdir):
    (workdir / "Dockerfile").write_text("FROM scratch\n")
    fakes.add("docker", script='printf "%s\\0" "$@" > "$FAKE_DATA/docker.args"\n')
    tag = b"app:caf\xe9"
    done = subprocess.run([kestrix_path().encode(), b"build", b"-t", tag], cwd=workdir, env=clean_env(fakes.bin),
                          capture_output=True, timeout=30)
    assert done.returncode == 0, done.stderr
    args = (fakes.data / "docker.args").read_bytes().split(b"\0")[:-1]
    assert args[args.index(b"-t") + 1] == tag


def test_a_word_that_is_not_utf8_is_text_where_text_is_needed(fakes, workdir):
    (workdir / "pyproject.toml").write_text('[project]\nname = "app"\n')
    (workdir / "uv.lock").write_text("")
    fakes.add("uv", stdout="Package Version\n------- -------\ncafe    1.0\n")
    done = subprocess.run([kestrix_path().encode(), b"show", b"caf\xe9"], cwd=workdir, env=clean_env(fakes.bin),
                          capture_output=True, timeout=30)
    assert (done.returncode, done.stderr) == (0, b"")
    done = subprocess.run([kestrix_path().encode(), b"caf\xe9\x1b[2J"], env=clean_env(), capture_output=True,
                          timeout=30)
    assert done.returncode == 2
    assert done.stderr.startswith("error: unrecognized subcommand 'caf\ufffd'\n".encode())


def test_an_argument_holding_a_nul_byte_is_refused():
    # No shell can pass one; a Python caller setting sys.argv can.
    interpreter = open(kestrix_path()).readline()[2:].strip()
    script = ("import sys, kestrix_launcher\n"
              "sys.argv = ['kestrix', 'build', '-t', 'a\\0b']\n"
              "sys.exit(kestrix_launcher.main())\n")
    done = subprocess.run([interpreter, "-c", script], env=clean_env(), capture_output=True, timeout=30)
    assert (done.returncode, done.stdout) == (1, b"")
    assert done.stderr == b"Error: Argument 3 holds a NUL byte, which no program can be given\n"
