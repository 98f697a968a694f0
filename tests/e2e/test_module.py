"""The Python face of the module: import, `run_cli`, argv handling and the
mapping of outcomes, driven through the interpreter the installed kestrix uses."""

import os
import subprocess
import textwrap
from pathlib import Path

import pexpect
import pytest

from conftest import clean_env, kestrix_path


def interpreter() -> str:
    """The Python the installed console script runs on (its shebang)."""
    script = Path(os.path.realpath(kestrix_path()))
    first = script.read_bytes().split(b"\n", 1)[0]
    assert first.startswith(b"#!"), first
    return first[2:].decode().strip().split()[0]


def run_python(code: str, cwd=None, env=None) -> subprocess.CompletedProcess:
    return subprocess.run([interpreter(), "-c", textwrap.dedent(code)], cwd=cwd,
                          env=env or clean_env(), capture_output=True, text=True, timeout=60)


def test_module_surface():
    r = run_python("""
        import kestrix, inspect
        print(kestrix.__all__)
        print(repr(kestrix.run_cli.__doc__), inspect.signature(kestrix.run_cli))
        print(kestrix.run_cli.__module__, kestrix.__doc__ == "")
        print(issubclass(kestrix.InternalError, BaseException), issubclass(kestrix.InternalError, Exception))
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines() == ["['run_cli']", "None ()", "kestrix True", "True False"]


@pytest.mark.parametrize("argv, error", [
    ("'kestrix version'", "TypeError"),
    ("42", "TypeError"),
    ("['kestrix', 3]", "TypeError"),
    # A surrogate escape ('\\udcff') stands for a byte and is taken as one; a
    # lone surrogate stands for nothing the operating system could pass.
    ("['kestrix', 'bad\\ud800']", "UnicodeEncodeError"),
])
def test_argv_that_is_not_a_list_of_strings_raises(argv, error):
    r = run_python(f"""
        import sys, kestrix
        sys.argv = {argv}
        try:
            kestrix.run_cli()
        except BaseException as e:
            print(type(e).__name__)
    """)
    assert r.stdout.strip() == error, r.stderr


def test_missing_argv_passes_the_attribute_error_through():
    r = run_python("""
        import sys, kestrix
        del sys.argv
        try:
            kestrix.run_cli()
        except AttributeError:
            print("AttributeError")
    """)
    assert r.stdout.strip() == "AttributeError", r.stderr


@pytest.mark.parametrize("argv", ["[]", "['only-program']"])
def test_no_command_prints_top_help_and_returns(argv):
    r = run_python(f"""
        import sys, kestrix
        sys.argv = {argv}
        print("returned", kestrix.run_cli())
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith("Bash command helpers\n\nUsage: kestrix [COMMAND]\n")
    assert r.stdout.endswith("returned None\n")


def test_run_cli_twice_in_one_process_and_program_name_is_ignored():
    r = run_python("""
        import sys, kestrix
        sys.argv = ["/some/other/prog", "version"]
        kestrix.run_cli()
        kestrix.run_cli()
        sys.argv = ["x", "version"]
        kestrix.run_cli()
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout == "v0.8.8\nv0.8.8\nv0.8.8\n"


def test_command_error_is_runtime_error_with_outermost_message(tmp_path):
    r = run_python("""
        import sys, kestrix
        sys.argv = ["kestrix", "update"]
        try:
            kestrix.run_cli()
        except RuntimeError as e:
            print(repr(e.args))
    """, cwd=tmp_path)
    assert r.stdout.strip() == "('No uv/poetry/cargo project found',)", r.stderr


def test_parser_exit_ends_the_host_process_at_once():
    r = run_python("""
        import sys, atexit, kestrix
        atexit.register(lambda: print("atexit ran"))
        sys.argv = ["kestrix", "--help"]
        try:
            kestrix.run_cli()
        finally:
            print("returned to python")
    """)
    assert r.returncode == 0
    assert "returned to python" not in r.stdout and "atexit ran" not in r.stdout
    assert r.stdout.startswith("Bash command helpers\n")


def test_console_script_outcomes(kestrix, tmp_path):
    version = kestrix("version")
    assert (version.returncode, version.stdout, version.stderr) == (0, b"v0.8.8\n", b"")
    failed = kestrix("update", cwd=tmp_path)
    assert failed.returncode == 1
    assert failed.stderr == b"Error: No uv/poetry/cargo project found\n"
    assert failed.stdout == b""


@pytest.mark.parametrize("argv, same_as", [
    (["sync", "--help"], ["git", "sync", "--help"]),
    (["kmg", "--help"], ["kube", "kmg", "--help"]),
    (["track", "--help"], ["kube", "track", "--help"]),
    (["build", "--help"], ["docker", "build", "--help"]),
])
def test_group_shorthand(kestrix, argv, same_as):
    short, full = kestrix(*argv), kestrix(*same_as)
    assert short.returncode == full.returncode == 0
    assert short.stdout == full.stdout
    assert f"Usage: kestrix {' '.join(same_as[:-1])}".encode() in short.stdout


def test_shorthand_needs_the_exact_word(kestrix):
    r = kestrix("SYNC")
    assert r.returncode == 2
    assert r.stderr.startswith(b"error: unrecognized subcommand 'SYNC'\n")


def test_ctrl_c_during_a_command_exits_130_without_traceback(kestrix_pty, fakes, workdir):
    (workdir / "Dockerfile").write_text("FROM scratch\n")
    fakes.add("docker", script="echo building; sleep 20\n")
    child = kestrix_pty("docker", "build", cwd=workdir, env=clean_env(fakes.bin))
    child.expect("building")
    child.sendintr()
    child.expect(pexpect.EOF, timeout=10)
    child.close()
    assert child.exitstatus == 130
    assert b"Traceback" not in child.before
