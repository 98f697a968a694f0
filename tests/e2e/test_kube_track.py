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
from kube_api import kube  # noqa: F401 (fixture)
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


def start_piped(args, env) -> subprocess.Popen:
    return subprocess.Popen([kestrix_path(), "kube", "track", "--simple", *args], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)


def interrupt(proc: subprocess.Popen) -> tuple[str, str]:
    """Ctrl-C as the terminal sends it (to the whole group); the output."""
    os.killpg(proc.pid, signal.SIGINT)
    out, err = proc.communicate(timeout=10)
    assert proc.returncode == 0, err
    return out.decode(), err.decode()


def test_a_bad_byte_costs_a_replacement_character_and_the_stream_goes_on(kube):
    s = kube.scenario
    s.add_pod("ns", "api-1", lines=[b"first", b"\xffbad \xe2\x82", b"next \x1b[31mred\x1b[0m"])
    proc = start_piped(["api"], kube.env())
    try:
        assert wait_until(lambda: s.streams_started("ns", "api-1") == 1)
        time.sleep(1)
        s.write("ns", "api-1", b"later \xc3\xa9")
        s.add_pod("ns", "api-2", lines=["late pod"])  # a pod that appears is picked up
        assert wait_until(lambda: s.streams_started("ns", "api-2") == 1, 10)
        time.sleep(1)
    finally:
        out, err = interrupt(proc)
    assert err == ""
    # On a pipe lines keep their bytes (escapes included) but for the bad ones.
    assert out == (plain_header("ns/api-1") + "first\n\ufffdbad \ufffd\nnext \x1b[31mred\x1b[0m\nlater \u00e9\n"
                   + plain_header("ns/api-2") + "late pod\n")
    assert s.streams_started("ns", "api-1") == 1, "the bad byte ended the client's run"


def test_a_deleted_pod_is_not_asked_for_again_until_it_comes_back(kube):
    s = kube.scenario
    s.add_pod("ns", "db-0", lines=["db-0 first life"])
    s.add_pod("ns", "db-1", lines=["db-1 up"])
    proc = start_piped(["db"], kube.env())
    try:
        assert wait_until(lambda: s.streams_started("ns", "db-0") == 1 and s.streams_started("ns", "db-1") == 1)
        time.sleep(0.5)
        s.delete("ns", "db-0")
        time.sleep(12)  # a few restart delays and listings
        # At most one more try (the one that finds it gone, if it came before a listing).
        assert s.streams_started("ns", "db-0") <= 2
        tries = s.streams_started("ns", "db-0")
        time.sleep(4)
        assert s.streams_started("ns", "db-0") == tries, "the deleted pod is still being asked for"
        s.add_pod("ns", "db-0", lines=["db-0 second life"])  # a StatefulSet's pod, same name
        assert wait_until(lambda: s.streams_started("ns", "db-0") == tries + 1, 20)
        time.sleep(1)
    finally:
        out, err = interrupt(proc)
    assert err == ""
    assert out.count("db-0 first life\n") == 1
    assert out.count("db-0 second life\n") == 1
    assert s.streams_started("ns", "db-1") == 1


def log_clients(kube) -> list[int]:
    """The `kubectl logs` processes running against this test's cluster."""
    mine = f"KUBECONFIG={kube.kubeconfig}".encode()
    pids = []
    for entry in os.listdir("/proc"):
        try:
            if not entry.isdigit() or open(f"/proc/{entry}/comm").read().strip() != "kubectl":
                continue
            if mine in open(f"/proc/{entry}/environ", "rb").read().split(b"\0") and \
                    b"logs" in open(f"/proc/{entry}/cmdline", "rb").read().split(b"\0"):
                pids.append(int(entry))
        except OSError:
            pass
    return pids


@pytest.mark.parametrize("how", ["closed standard output", "SIGINT to kestrix alone"])
def test_no_log_client_outlives_simple_mode(kube, how):
    s = kube.scenario
    s.add_pod("ns", "api-1", rate=200)
    s.add_pod("ns", "api-2", lines=["quiet from now on"])  # its client waits for ever
    if how == "closed standard output":
        head = shutil.which("head")
        proc = subprocess.Popen([shutil.which("bash"), "-c",
                                 f"'{kestrix_path()}' kube track --simple api | '{head}' -n 50 >/dev/null"],
                                env=kube.env(), stderr=subprocess.PIPE)
        assert wait_until(lambda: s.streams_started("ns", "api-1") >= 1, 10)
        start = time.monotonic()
        err = proc.communicate(timeout=10)[1]
    else:
        proc = start_piped(["api"], kube.env())
        assert wait_until(lambda: s.streams_open("ns", "api-1") == 1 and s.streams_open("ns", "api-2") == 1)
        assert len(log_clients(kube)) == 2
        start = time.monotonic()
        proc.send_signal(signal.SIGINT)
        err = proc.communicate(timeout=10)[1]
        assert proc.returncode == 0
    assert wait_until(lambda: not log_clients(kube), 5)
    assert time.monotonic() - start < 2.5, "a log client outlived kestrix by more than 2 s"
    assert err == b""


def test_on_a_terminal_pod_text_keeps_its_colours_and_nothing_else(kube):
    s = kube.scenario
    s.add_pod("ns", "evil", lines=[b"\x1b]0;owned\x07title", b"\x1b]52;c;b3duZWQ=\x07clip", b"x\x1b[2Jy\x1b[Hz",
                                   b"\x1b[6nquery", b"\x1b[32mgreen\x1b[0m ok"])
    child, seen = start_simple(["evil"], kube.env())
    child.expect_exact("ok")
    child.expect_exact("\n")
    interrupt_and_expect_success(child)
    out = seen.getvalue().decode()
    cyan = "\x1b[36m"
    shown = colour_header("ns/evil", cyan) + "title\nclip\nxyz\nquery\n\x1b[32mgreen\x1b[0m ok\x1b[0m\n"
    assert shown.replace("\n", "\r\n") in out, out
    assert "owned" not in out and "b3duZWQ" not in out and "\x1b[2J" not in out and "\x1b[6n" not in out


def test_a_chatty_client_and_an_endless_line_cost_neither_the_stream_nor_memory(cluster, env):
    # A fake client shows this more simply: the real one prints little on
    # standard error, and buffers an endless line whole itself.
    cluster.pods(("ns", "api-1"))
    cluster.logs("api-1", "head -c 300000 /dev/zero | tr '\\0' w >&2; echo after the warnings;"
                          " head -c 100000000 /dev/zero | tr '\\0' x; echo; echo done; exec sleep 30")
    proc = start_piped(["api"], env)
    lengths, words, total, peak = [], [], 0, 0
    pending = b""
    while b"done" not in words:
        chunk = proc.stdout.read1(1 << 20)
        assert chunk, "the stream ended"
        *lines, pending = (pending + chunk).split(b"\n")
        for line in lines:
            lengths.append(len(line))
            total += line.count(b"x")
            if not line.startswith(b"x"):
                words.append(line)
        peak = max(peak, int(open(f"/proc/{proc.pid}/status").read().split("VmHWM:")[1].split()[0]))
    os.killpg(proc.pid, signal.SIGINT)
    proc.communicate(timeout=10)
    assert total == 100_000_000
    assert words == [b"", SEP.encode(), b" ns/api-1", SEP.encode(), b"after the warnings", b"done"]
    assert max(lengths) == 1024 * 1024, "an endless line comes in 1 MB pieces"
    assert peak < 60_000, f"kestrix grew to {peak} kB on a 100 MB line"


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
