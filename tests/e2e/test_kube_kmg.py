"""`kube kmg`: the image of every matching pod, grouped by pattern, through
the real client against the test API server (a fake kubectl only where it
shows a fault more simply)."""

import time

import pytest

from conftest import kestrix_path, run_on_pty
from kube_api import SIGN_IN_URL
from kube_helpers import cluster, env, tmux_screen  # noqa: F401 (fixtures)

TIMED_OUT = ("Error: kubectl get pods timed out (15s). If your cluster requires authentication, run your auth command"
             " first (e.g. open the login URL in a browser or run the token command), then run kmg again.")


def test_screen_groups_pods_by_pattern_with_their_first_image(kube):
    s = kube.scenario
    s.add_pod("prod", "api-1", images=["repo/api:1.4"])
    # Init containers come first in the description; the regular one counts.
    s.add_pod("prod", "web-1", images=["nginx:1.27", "envoy:1.30"], containers=["web", "envoy"],
              init_images=["busybox:1"])
    s.add_pod("dev", "api-2", images=[None])
    s.add_pod("dev", "db-0")
    s.add_pod("dev", "web-2").describe_status = 500
    s.add_pod("dev", "--api-3", images=["repo/dash:1"])  # a name that is no option of the client
    s.set(page_size=2)  # the client pages through the listing
    screen, status = tmux_screen([kestrix_path(), "kube", "kmg", "api", "web", "api", "nomatch"], kube.env())
    assert status == 0
    assert screen == [
        "✓ Fetched pods matching patterns: api web api nomatch",
        "api",
        "[1/3] [--api-3]: repo/dash:1",
        "[2/3] [api-2]: (no image)",
        "[3/3] [api-1]: repo/api:1.4",
        "────────────────────────────────────────",
        "web",
        "[1/2] [web-2]: (no image)",
        "[2/2] [web-1]: nginx:1.27",
    ]
    paths = s.paths()
    assert [p.split("?")[1] for p in paths if p.startswith("/api/v1/pods?")] == [
        "limit=500", "continue=2&limit=500", "continue=4&limit=500"]
    described = {p.split("?")[0] for p in paths if "/pods/" in p}
    assert described == {f"/api/v1/namespaces/{ns}/pods/{name}" for ns, name in
                         [("dev", "--api-3"), ("dev", "api-2"), ("prod", "api-1"), ("dev", "web-2"),
                          ("prod", "web-1")]}


def test_lines_complete_in_the_order_the_descriptions_end(kube):
    kube.scenario.add_pod("ns", "slow-1", images=["slow:1"]).describe_delay = 1.5
    kube.scenario.add_pod("ns", "fast-1", images=["fast:1"])
    terminal, out, err, status = run_on_pty(["kube", "kmg", "slow", "fast"], on_pty=("stderr",), env=kube.env())
    assert (status, out, err) == (0, b"", b"")
    text = terminal.decode()
    assert 0 < text.index("fast:1") < text.index("slow:1")
    # Drawn in colour on the terminal: a bold cyan label, a green header line.
    assert "\x1b[36m\x1b[1m[slow-1]\x1b[0m: " in text
    assert "\x1b[32m✓ Fetched pods matching patterns: slow fast\x1b[0m" in text


@pytest.mark.parametrize("fault", ["unauthorized", "connection refused"])
@pytest.mark.parametrize("stderr_on_terminal", [True, False])
def test_listing_failure(kube, fault, stderr_on_terminal):
    kube.scenario.add_pod("ns", "api-1")
    if fault == "unauthorized":
        kube.scenario.set(status=401)
    else:
        kube.close()
    on_pty = ("stderr",) if stderr_on_terminal else ()
    terminal, out, err, status = run_on_pty(["kube", "kmg", "api"], on_pty=on_pty, env=kube.env())
    assert (status, out) == (1, b"")
    if stderr_on_terminal:
        text = terminal.decode()
        assert "\x1b[31m✗ kubectl get pods failed\x1b[0m" in text
        assert text.endswith("Error: kubectl get pods failed\r\n")  # the client's own words are not shown
    else:
        assert err == b"Error: kubectl get pods failed\n"  # the display draws nothing


def test_a_sign_in_that_never_ends_is_stopped_with_its_url_and_its_plugin(kube_tls):
    kube_tls.scenario.add_pod("ns", "api-1")
    kube_tls.plugin.set_mode("hang")
    start = time.monotonic()
    terminal, out, err, status = run_on_pty(["kube", "kmg", "api"], on_pty=(), env=kube_tls.env(), timeout=40)
    took = time.monotonic() - start
    assert (status, out) == (1, b"")
    assert err.decode() == (f"{TIMED_OUT}\n\nkubectl stderr:\n"
                            f"Please visit the following URL to authenticate: {SIGN_IN_URL}\n\n")
    assert 15 <= took < 20
    assert kube_tls.plugin.pids() and kube_tls.plugin.alive() == []


def test_results_reach_a_pipe_one_plain_line_per_pod_in_section_order(kube):
    s = kube.scenario
    s.add_pod("prod", "web-1", images=["nginx:1.27"]).describe_delay = 0.5
    s.add_pod("prod", "api-1", images=["repo/api:1"])
    s.add_pod("dev", "api-2", images=[None])
    terminal, out, err, status = run_on_pty(["kube", "kmg", "web", "api"], on_pty=(), env=kube.env())
    assert (status, err) == (0, b"")
    assert out.decode() == ("prod/web-1 nginx:1.27\n"
                            "dev/api-2 (no image)\n"
                            "prod/api-1 repo/api:1\n")


def test_outside_text_cannot_drive_the_terminal(cluster, env):
    # The real client already escapes a name in its listing; a fake shows
    # what kestrix itself does with one that is not.
    cluster.pods(("dev", "api-\x1b]0;owned\x07x"))
    cluster.describe("api-\x1b]0;owned\x07x", "Containers:\n  app:\n    Image: evil\x1b[2J\x1b[31m:1\n")
    terminal, out, err, status = run_on_pty(["kube", "kmg", "api"], on_pty=("stderr",), env=env)
    assert (status, out, err) == (0, b"", b"")
    assert b"\x1b]" not in terminal and b"\x1b[2J" not in terminal
    assert "\x1b[36m\x1b[1m[api-x]\x1b[0m: evil:1" in terminal.decode()


def test_listing_that_is_not_utf8(cluster, env):
    cluster.listing(b"ns api-\xff\n")
    screen, status = tmux_screen(["kestrix", "kube", "kmg", "api"], env)
    assert status == 1
    assert screen == ["✓ Fetched pods matching patterns: api", "Error: invalid utf-8 sequence of 1 bytes from index 7"]


def test_no_patterns_still_lists_and_shows_nothing_else(kube):
    kube.scenario.add_pod("ns", "api-1")
    terminal, out, err, status = run_on_pty(["kube", "kmg"], on_pty=("stderr",), env=kube.env())
    assert (status, out) == (0, b"")
    assert "\x1b[32m✓ Fetched pods matching patterns: \x1b[0m" in terminal.decode()
    assert not [p for p in kube.scenario.paths() if "/namespaces/" in p]  # nothing described


def test_a_hundred_slow_descriptions_run_32_at_a_time(kube):
    names = [f"api-{i:03}" for i in range(100)]
    for name in names:
        kube.scenario.add_pod("ns", name, images=[f"repo/{name}:1"])
    kube.scenario.set(describe_delay=0.5)
    start = time.monotonic()
    terminal, out, err, status = run_on_pty(["kube", "kmg", "api"], on_pty=("stderr",), env=kube.env(), rows=120,
                                            timeout=60)
    took = time.monotonic() - start
    assert status == 0
    text = terminal.decode()
    assert all(f"repo/{name}:1" in text for name in names)
    # Nearly all 32 slots busy at once, never more.
    assert 16 <= kube.scenario.peak_pods <= 32
    # One after another this would take 50 s; bench/kube_kmg.py measures the
    # figure against its 2.5 s target on a quiet machine.
    assert took < 15
