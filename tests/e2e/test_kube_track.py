"""`kube track`: the first discovery, its failures and warnings, and simple
follow mode, against a fake kubectl."""

import io
import os
import shutil
import signal
import subprocess
import time

import pexpect
import pytest

from conftest import clean_env, kestrix_path, run_on_pty
from kube_helpers import Cluster, cluster, env, wait_until  # noqa: F401 (fixtures)

SEP = "━" * 40
HINT = (" Authenticate to your cluster first (e.g. open the login URL in a browser or run your auth command),"
        " then run track again.")


def plain_header(key: str) -> str:
    return f"\n{SEP}\n {key}\n{SEP}\n"


def colour_header(key: str, colour: str) -> str:
    b, r = "\x1b[1m", "\x1b[0m"
    return f"\n{colour}{b}{SEP}{r}\n{colour}{b} {key}{r}\n{colour}{b}{SEP}{r}\n"


LISTING_ARGS = ["get", "pods", "-A", "-o", "custom-columns=NAMESPACE:.metadata.namespace,NAME:.metadata.name",
                "--no-headers", "--request-timeout=10s"]


@pytest.mark.parametrize("stderr, code, message", [
    ("error: You must be logged in to the server (Unauthorized)\n", 1,
     "kubectl get pods failed.\n\nkubectl stderr:\nerror: You must be logged in to the server (Unauthorized)\n"),
    ("Please visit the following URL to sign in: https://x\n", 1,
     "kubectl get pods failed" + HINT + "\n\nkubectl stderr:\nPlease visit the following URL to sign in: https://x\n"),
    ("error: could not open the browser\n", 2,
     "kubectl get pods failed" + HINT + "\n\nkubectl stderr:\nerror: could not open the browser\n"),
    ("you need to authenticate\n", 1,
     "kubectl get pods failed" + HINT + "\n\nkubectl stderr:\nyou need to authenticate\n"),
    ("Authenticate first\n", 1, "kubectl get pods failed.\n\nkubectl stderr:\nAuthenticate first\n"),
    ("  \n", 1, "kubectl get pods failed."),
])
def test_listing_failure_messages(kestrix, cluster, env, stderr, code, message):
    cluster.listing("ns web-1\n", stderr=stderr, code=code)
    r = kestrix("kube", "track", "--simple", "web", env=env)
    assert r.returncode == 1
    assert r.stderr.decode() == f"Error: {message}\n"
    assert r.stdout == b""
    assert cluster.fakes.calls("kubectl") == [LISTING_ARGS]


def test_kubectl_missing(kestrix, fakes, tmp_path):
    env = clean_env(fakes.bin, PATH=str(fakes.bin))  # nothing else on PATH
    r = kestrix("kube", "track", "web", env=env)
    assert (r.returncode, r.stderr.decode()) == (1, "Error: Failed to run kubectl get pods\n")


def test_invalid_expressions_are_literal_texts_ignoring_case_and_warnings_on_a_pipe_are_plain(cluster, env):
    cluster.pods(("ns", "api-1"), ("ns", "WEB(-1"))
    cluster.logs("WEB(-1", 'echo "hello"; exec sleep 30')
    proc = subprocess.Popen([kestrix_path(), "kube", "track", "--simple", "web(", "*db"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    assert wait_until(lambda: cluster.runs("WEB(-1") >= 1)
    time.sleep(0.5)
    os.killpg(proc.pid, signal.SIGINT)
    out, err = proc.communicate(timeout=10)
    assert proc.returncode == 0, err
    assert out.decode() == plain_header("ns/WEB(-1") + "hello\n"
    # No spinner and no "Found pods" when standard output is a pipe.
    assert err.decode() == '\nNo pods found matching pattern: "*db"\n\n'


def test_nothing_matched_ends_successfully_without_following(kestrix, cluster, env):
    cluster.pods(("ns", "api-1"))
    r = kestrix("kube", "track", "--simple", "zzz", env=env)
    assert (r.returncode, r.stdout) == (0, b"")
    assert r.stderr.decode() == '\nNo pods found matching pattern: "zzz"\n\n'
    assert [c[0] for c in cluster.fakes.calls("kubectl")] == ["get"]


def test_warnings_on_a_terminal(cluster, env):
    cluster.pods(("ns", "api-1"))
    screen, out, err, status = run_on_pty(["kube", "track", "nomatch"], on_pty=("stdout",), env=env)
    assert status == 0
    assert out == b""
    text = err.decode()
    # The spinner runs on standard error; the line it leaves is "Found pods".
    assert "Found pods" in text
    assert text.endswith('\n\x1b[93m\x1b[1m⚠  No pods found matching pattern: "nomatch"\x1b[0m\n\n')


def start_simple(args, env) -> tuple[pexpect.spawn, io.BytesIO]:
    """kube track --simple on a pseudo-terminal, with everything it printed kept."""
    child = pexpect.spawn(kestrix_path(), ["kube", "track", "--simple", *args], env=env, timeout=20,
                          dimensions=(40, 200))
    seen = io.BytesIO()
    child.logfile_read = seen
    return child, seen


def interrupt_and_expect_success(child: pexpect.spawn):
    start = time.monotonic()
    child.sendintr()
    child.expect(pexpect.EOF, timeout=10)
    child.close()
    assert time.monotonic() - start < 5.5
    assert child.exitstatus == 0, child.before


def test_simple_mode_on_a_terminal_headers_colours_restarts_and_ctrl_c(cluster, env):
    cluster.pods(("prod", "api-1"), ("prod", "web-1"), ("dev", "api-2"))
    cluster.logs("api-1", 'echo "api-1 run $RUN"; exec sleep 30')
    cluster.logs("web-1", 'echo "web-1 run $RUN"')  # ends: followed again 3 s later
    cluster.logs("api-2", 'sleep 0.5; echo "api-2 hello"; exec sleep 30')
    child, seen = start_simple(["api", "web"], env)
    child.expect_exact("web-1 run 2")
    child.expect_exact("\n")
    interrupt_and_expect_success(child)
    out = seen.getvalue().decode()
    cyan, green = "\x1b[36m", "\x1b[32m"
    # Every block of lines is under the header of its pod, in its pattern's colour.
    for key, colour, line in [("prod/api-1", cyan, "api-1 run 1"), ("dev/api-2", cyan, "api-2 hello"),
                              ("prod/web-1", green, "web-1 run 1"), ("prod/web-1", green, "web-1 run 2")]:
        block = (colour_header(key, colour) + line + "\n").replace("\n", "\r\n")
        assert block in out, (key, out)
    assert cluster.runs("api-1") == 1


def test_simple_mode_on_a_pipe_picks_up_new_pods_and_survives_invalid_utf8(cluster, env, fakes):
    cluster.pods(("ns", "api-1"))
    cluster.logs("api-1", r"printf 'first\n\377bad\nnever\n'; exec sleep 30")
    cluster.logs("api-2", r"printf 'late \033[31mred\033[0m\n'; exec sleep 30")
    proc = subprocess.Popen([kestrix_path(), "kube", "track", "--simple", "api"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        # The unreadable line ends the run; 3 s later the stream starts again.
        assert wait_until(lambda: cluster.runs("api-1") >= 2, 10)
        cluster.pods(("ns", "api-1"), ("ns", "api-2"))  # a pod appears
        assert wait_until(lambda: cluster.runs("api-2") >= 1, 10)
        time.sleep(0.5)
    finally:
        os.killpg(proc.pid, signal.SIGINT)
    out, err = proc.communicate(timeout=10)
    assert proc.returncode == 0, err
    assert err == b""
    text = out.decode()
    assert "never" not in text
    assert text.startswith(plain_header("ns/api-1") + "first\n")
    assert text.count("first\n") >= 2
    assert plain_header("ns/api-2") + "late \x1b[31mred\x1b[0m\n" in text  # log escapes pass through
    assert "\x1b[1m" not in text


def test_err_only_shows_errors_and_tracebacks(cluster, env):
    cluster.pods(("ns", "api-1"), ("ns", "calm-1"))
    cluster.logs("api-1", r"""printf 'info start\nTraceback (most recent call last):\n  File "a.py", line 1\nValueError: x\nok\n2024 warn: disk\nError: y\n'; exec sleep 30""")
    cluster.logs("calm-1", r"printf 'all fine\n'; exec sleep 30")
    proc = subprocess.Popen([kestrix_path(), "kube", "track", "--simple", "--err-only", "api", "calm"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    assert wait_until(lambda: cluster.runs("api-1") >= 1 and cluster.runs("calm-1") >= 1)
    time.sleep(0.5)
    os.killpg(proc.pid, signal.SIGINT)
    out, err = proc.communicate(timeout=10)
    assert proc.returncode == 0, err
    assert out.decode() == (plain_header("ns/api-1") + 'Traceback (most recent call last):\n  File "a.py", line 1\n'
                            "ValueError: x\nError: y\n")


def test_a_client_that_cannot_start_is_reported_once_and_nothing_else_is_said(cluster, fakes, tmp_path):
    cluster.pods(("ns", "api-1"))
    cluster.vanish_after_listing()
    # Only the fake's own tools on PATH, so no other kubectl is found once it is gone.
    tools = tmp_path / "tools"
    tools.mkdir()
    for tool in ("bash", "cat", "mv", "sleep", "wc", "mkdir"):
        (tools / tool).symlink_to(shutil.which(tool))
    env = clean_env(fakes.bin, PATH=f"{fakes.bin}:{tools}")
    proc = subprocess.Popen([kestrix_path(), "kube", "track", "--simple", "api"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    time.sleep(6)  # past one re-discovery, which fails without a word
    os.killpg(proc.pid, signal.SIGINT)
    out, err = proc.communicate(timeout=10)
    assert (proc.returncode, out) == (0, b"")
    assert err.decode() == ("\n\x1b[31m\x1b[1m[error]\x1b[0m Failed to follow logs for ns/api-1: "
                            "No such file or directory (os error 2)\n\n")


def test_closed_standard_output_ends_quietly(cluster, env):
    cluster.pods(("ns", "api-1"), ("ns", "api-2"))
    cluster.logs("api-1", "yes 'api-1 says hello'")
    cluster.logs("api-2", "exec sleep 30")
    start = time.monotonic()
    r = subprocess.run(["bash", "-c", f"set -o pipefail; '{kestrix_path()}' kube track --simple api | head -n 3"],
                       env=env, capture_output=True, timeout=30)
    assert time.monotonic() - start < 10
    assert r.returncode == 0
    assert r.stdout.decode() == f"\n{SEP}\n ns/api-1\n"
    assert r.stderr == b""


def test_interpreter_ctrl_c_handling_is_back_after_simple_mode(cluster, env, tmp_path):
    cluster.pods(("ns", "api-1"))
    cluster.logs("api-1", 'echo "hello"; exec sleep 30')
    script = tmp_path / "after.py"
    script.write_text(
        "import os, signal, sys, time, kestrix\n"
        "sys.argv = ['kestrix', 'kube', 'track', '--simple', 'api']\n"
        "kestrix.run_cli()\n"
        "print('returned', signal.getsignal(signal.SIGINT) is signal.default_int_handler, flush=True)\n"
        "try:\n"
        "    os.kill(os.getpid(), signal.SIGINT)\n"
        "    time.sleep(2)\n"
        "    print('no KeyboardInterrupt', flush=True)\n"
        "except KeyboardInterrupt:\n"
        "    print('KeyboardInterrupt', flush=True)\n")
    python = open(os.path.realpath(kestrix_path()), "rb").readline()[2:].decode().strip()
    proc = subprocess.Popen([python, str(script)], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert wait_until(lambda: cluster.runs("api-1") >= 1)
    time.sleep(0.5)
    start = time.monotonic()
    proc.send_signal(signal.SIGINT)  # to the interpreter alone; its kubectl goes on
    out, err = proc.communicate(timeout=20)
    assert proc.returncode == 0, err
    assert out.decode() == plain_header("ns/api-1") + "hello\nreturned True\nKeyboardInterrupt\n"
    assert time.monotonic() - start < 5
