"""`kube track`'s pod listing through the real client against the test API
server: what the user is told when the cluster refuses, rejects or waits
for a sign-in, and that nothing the client started is left behind."""

import time

import pytest

from conftest import run_on_pty
from kube_api import SIGN_IN_URL

HINT = (" Authenticate to your cluster first (e.g. open the login URL in a browser or run your auth command),"
        " then run track again.")
TIMED_OUT = ("kubectl get pods timed out (15s). If your cluster requires authentication, run your auth command first"
             " (e.g. open the login URL in a browser or run the token command), then run track again.")
VISIT = f"Please visit the following URL to authenticate: {SIGN_IN_URL}\n"


def track(env, timeout=40):
    terminal, out, err, status = run_on_pty(["kube", "track", "--simple", "api"], on_pty=(), env=env,
                                            timeout=timeout)
    return status, out, err.decode()


@pytest.mark.parametrize("fault", ["unauthorized", "connection refused"])
def test_the_clients_words_explain_a_failed_listing(kube, fault):
    kube.scenario.add_pod("ns", "api-1")
    if fault == "unauthorized":
        kube.scenario.set(status=401)
        said = "error: You must be logged in to the server (Unauthorized)\n"
    else:
        port = kube.server.server_address[1]
        kube.close()
        said = f"The connection to the server 127.0.0.1:{port} was refused - did you specify the right host or port?\n"
    status, out, err = track(kube.env())
    assert (status, out) == (1, b"")
    assert err == f"Error: kubectl get pods failed.\n\nkubectl stderr:\n{said}\n"


def test_a_failed_sign_in_shows_its_url_and_the_hint(kube_tls):
    kube_tls.scenario.add_pod("ns", "api-1")
    kube_tls.plugin.set_mode("fail")
    status, out, err = track(kube_tls.env())
    assert (status, out) == (1, b"")
    plugin = kube_tls.plugin.path
    # The client asks the plugin twice before it gives up.
    assert err == (f"Error: kubectl get pods failed{HINT}\n\nkubectl stderr:\n{VISIT}{VISIT}"
                   f"Unable to connect to the server: getting credentials: exec: executable {plugin} failed with"
                   f" exit code 1\n\n")


def test_a_sign_in_that_never_ends_is_stopped_with_its_url_and_its_plugin(kube_tls):
    kube_tls.scenario.add_pod("ns", "api-1")
    kube_tls.plugin.set_mode("hang")
    start = time.monotonic()
    status, out, err = track(kube_tls.env())
    took = time.monotonic() - start
    assert (status, out) == (1, b"")
    assert err == f"Error: {TIMED_OUT}\n\nkubectl stderr:\n{VISIT}\n"
    assert 15 <= took < 20
    # The client and the plugin it started are both gone.
    assert kube_tls.plugin.pids() and kube_tls.plugin.alive() == []
