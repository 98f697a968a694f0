"""`kube track`'s pod listing through the real client against the test API
server: what the user is told when the cluster refuses, rejects or waits
for a sign-in, and that nothing the client started is left behind."""

import os
import re
import signal
import subprocess
import time

import pexpect
import pytest

from conftest import kestrix_path, run_on_pty
from kube_api import SIGN_IN_URL
from kube_helpers import wait_until

HINT = (" Authenticate to your cluster first (e.g. open the login URL in a browser or run your auth command),"
        " then run track again.")
TIMED_OUT = ("kubectl get pods timed out (15s). If your cluster requires authentication, run your auth command first"
             " (e.g. open the login URL in a browser or run the token command), then run track again.")
VISIT = f"Please visit the following URL to authenticate: {SIGN_IN_URL}"
# The client's log lines about its API discovery, whose times and ids vary.
DISCOVERY_LOG = re.compile(r'^E\d{4} [\d:.]+ +\d+ memcache\.go:\d+\] "Unhandled Error" err=".*"$')


def failure_detail(err: str, head: str) -> list[str]:
    """The client's lines in the message that starts with `head`, without its
    discovery log lines."""
    assert err.startswith(head + "\n\nkubectl stderr:\n") and err.endswith("\n\n"), err
    said = err[len(head) + len("\n\nkubectl stderr:\n"):-1].splitlines()
    return [line for line in said if not DISCOVERY_LOG.match(line)]


def track(env, timeout=40):
    terminal, out, err, status = run_on_pty(["kube", "track", "--simple", "api"], on_pty=(), env=env,
                                            timeout=timeout)
    return status, out, err.decode()


@pytest.mark.parametrize("fault", ["unauthorized", "connection refused"])
def test_the_clients_words_explain_a_failed_listing(kube, fault):
    kube.scenario.add_pod("ns", "api-1")
    if fault == "unauthorized":
        kube.scenario.set(status=401)
        said = "error: You must be logged in to the server (the server has asked for the client to provide credentials)"
    else:
        port = kube.server.server_address[1]
        kube.close()
        said = f"The connection to the server 127.0.0.1:{port} was refused - did you specify the right host or port?"
    status, out, err = track(kube.env())
    assert (status, out) == (1, b"")
    assert failure_detail(err, "Error: kubectl get pods failed.") == [said]


def test_a_failed_sign_in_shows_its_url_and_the_hint(kube_tls):
    kube_tls.scenario.add_pod("ns", "api-1")
    kube_tls.plugin.set_mode("fail")
    status, out, err = track(kube_tls.env())
    assert (status, out) == (1, b"")
    plugin = kube_tls.plugin.path
    said = failure_detail(err, f"Error: kubectl get pods failed{HINT}")
    # The client asks the plugin again for each request before it gives up.
    assert set(said[:-1]) == {VISIT}
    assert said[-1] == f"Unable to connect to the server: getting credentials: exec: executable {plugin} failed with" \
                       " exit code 1"


def test_a_sign_in_that_never_ends_is_stopped_with_its_url_and_its_plugin(kube_tls):
    kube_tls.scenario.add_pod("ns", "api-1")
    kube_tls.plugin.set_mode("hang")
    start = time.monotonic()
    status, out, err = track(kube_tls.env())
    took = time.monotonic() - start
    assert (status, out) == (1, b"")
    assert err == f"Error: {TIMED_OUT}\n\nkubectl stderr:\n{VISIT}\n\n"
    assert 15 <= took < 20
    # The client and the plugin it started are both gone.
    assert kube_tls.plugin.pids() and kube_tls.plugin.alive() == []


@pytest.mark.parametrize("command", [["kube", "track", "--simple", "api"], ["kube", "kmg", "api"]])
def test_ctrl_c_during_a_sign_in_ends_the_listing_at_once(kube_tls, kestrix_pty, command):
    # The client runs in a process group of its own, out of the terminal's
    # reach: the Ctrl-C must still end it, its plugin and kestrix promptly.
    kube_tls.scenario.add_pod("ns", "api-1")
    kube_tls.plugin.set_mode("hang")
    child = kestrix_pty(*command, env=kube_tls.env(), timeout=10)
    assert wait_until(lambda: kube_tls.plugin.alive(), 10)
    start = time.monotonic()
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()
    assert time.monotonic() - start < 3
    assert child.exitstatus == 130
    assert kube_tls.plugin.alive() == []


def test_re_discoveries_with_an_expired_session_leave_nothing_behind(kube_tls):
    # Signed in at the start; then every re-discovery waits for a sign-in
    # until the time-out ends it. Each must take its client and plugin along
    # and leave kestrix with the threads and descriptors it had.
    kube_tls.scenario.add_pod("ns", "api-1", lines=["hello"])
    proc = subprocess.Popen([kestrix_path(), "kube", "track", "--simple", "api"], env=kube_tls.env(),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        assert wait_until(lambda: kube_tls.scenario.streams_open("ns", "api-1") == 1, 15)
        kube_tls.plugin.set_mode("hang")
        signed_in = len(kube_tls.plugin.pids())

        def after_time_out(runs: int) -> tuple[int, int]:
            assert wait_until(lambda: len(kube_tls.plugin.pids()) >= signed_in + runs, 30)
            assert wait_until(lambda: kube_tls.plugin.alive() == [], 20)
            time.sleep(0.3)
            return len(os.listdir(f"/proc/{proc.pid}/task")), len(os.listdir(f"/proc/{proc.pid}/fd"))

        first = after_time_out(1)
        assert after_time_out(2) == first
        assert kube_tls.scenario.streams_open("ns", "api-1") == 1  # the pod is still followed
    finally:
        proc.send_signal(signal.SIGINT)
        proc.communicate(timeout=30)
    assert kube_tls.plugin.alive() == []
