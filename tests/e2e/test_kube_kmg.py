"""`kube kmg`: the image of every matching pod, grouped by pattern, against a
fake kubectl."""

import time

import pytest

from conftest import run_on_pty
from kube_helpers import cluster, env, tmux_screen  # noqa: F401 (fixtures)

LISTING_ARGS = ["get", "pods", "-A", "-o", "custom-columns=NAMESPACE:.metadata.namespace,NAME:.metadata.name",
                "--no-headers"]

ONE_CONTAINER = "Name:         api-1\nNamespace:    prod\nContainers:\n  app:\n    Image:          repo/api:1.4\n"
TWO_CONTAINERS = ("Name:  web-1\nContainers:\n  web:\n    Container ID:  containerd://1\n"
                  "    Image ID:      docker.io/library/nginx@sha256:abc\n    Image:         nginx:1.27\n"
                  "  envoy:\n    Image:         envoyproxy/envoy:v1.30\n")


def test_screen_groups_pods_by_pattern_with_their_first_image(cluster, env, fakes):
    cluster.pods(("prod", "api-1"), ("prod", "web-1"), ("dev", "api-2"), ("dev", "db-0"), ("dev", "web-2"),
                 extra="lonely\n\n")
    cluster.describe("api-1", ONE_CONTAINER)
    cluster.describe("web-1", TWO_CONTAINERS)
    cluster.describe("api-2", "Name: api-2\n    Image ID: only-an-id\n")
    cluster.describe("web-2", ONE_CONTAINER, code=1)
    screen, status = tmux_screen(["kestrix", "kube", "kmg", "api", "web", "api", "nomatch"], env)
    assert status == 0
    assert screen == [
        "✓ Fetched pods matching patterns: api web api nomatch",
        "api",
        "[1/2] [api-1]: repo/api:1.4",
        "[2/2] [api-2]: (no image)",
        "────────────────────────────────────────",
        "web",
        "[1/2] [web-1]: nginx:1.27",
        "[2/2] [web-2]: (no image)",
    ]
    described = sorted(c for c in fakes.calls("kubectl") if c[0] == "describe")
    assert described == sorted(["describe", "pod", name, "-n", ns]
                               for ns, name in [("dev", "api-2"), ("prod", "api-1"), ("prod", "web-1"), ("dev", "web-2")])
    assert fakes.calls("kubectl")[0] == LISTING_ARGS


def test_lines_complete_in_the_order_the_descriptions_end(cluster, env):
    cluster.pods(("ns", "slow-1"), ("ns", "fast-1"))
    cluster.describe("slow-1", "    Image: slow:1\n", sleep=1.5)
    cluster.describe("fast-1", "    Image: fast:1\n", sleep=0.1)
    terminal, out, err, status = run_on_pty(["kube", "kmg", "slow", "fast"], on_pty=("stderr",), env=env)
    assert (status, out, err) == (0, b"", b"")
    text = terminal.decode()
    assert 0 < text.index("fast:1") < text.index("slow:1")
    # Drawn in colour on the terminal: a bold cyan label, a green header line.
    assert "\x1b[36m\x1b[1m[slow-1]\x1b[0m: " in text
    assert "\x1b[32m✓ Fetched pods matching patterns: slow fast\x1b[0m" in text


@pytest.mark.parametrize("stderr_on_terminal", [True, False])
def test_listing_failure(cluster, env, stderr_on_terminal):
    cluster.listing("", stderr="error: Unauthorized\n", code=1)
    on_pty = ("stderr",) if stderr_on_terminal else ()
    terminal, out, err, status = run_on_pty(["kube", "kmg", "api"], on_pty=on_pty, env=env)
    assert (status, out) == (1, b"")
    if stderr_on_terminal:
        text = terminal.decode()
        assert "\x1b[31m✗ kubectl get pods failed\x1b[0m" in text
        assert text.endswith("Error: kubectl get pods failed\r\n")  # the client's own words are not shown
    else:
        assert err == b"Error: kubectl get pods failed\n"  # the display draws nothing


def test_nothing_is_drawn_when_standard_error_is_not_a_terminal(cluster, env, fakes):
    cluster.pods(("ns", "api-1"))
    cluster.describe("api-1", ONE_CONTAINER)
    terminal, out, err, status = run_on_pty(["kube", "kmg", "api"], on_pty=("stdout",), env=env)
    assert (status, terminal, out, err) == (0, b"", b"", b"")
    assert [c[0] for c in fakes.calls("kubectl")] == ["get", "describe"]


def test_listing_that_is_not_utf8(cluster, env):
    cluster.listing(b"ns api-\xff\n")
    screen, status = tmux_screen(["kestrix", "kube", "kmg", "api"], env)
    assert status == 1
    assert screen == ["✓ Fetched pods matching patterns: api", "Error: invalid utf-8 sequence of 1 bytes from index 7"]


def test_no_patterns_still_lists_and_shows_nothing_else(cluster, env, fakes):
    cluster.pods(("ns", "api-1"))
    terminal, out, err, status = run_on_pty(["kube", "kmg"], on_pty=("stderr",), env=env)
    assert (status, out) == (0, b"")
    assert "\x1b[32m✓ Fetched pods matching patterns: \x1b[0m" in terminal.decode()
    assert [c[0] for c in fakes.calls("kubectl")] == ["get"]


def test_a_hundred_slow_descriptions_run_at_the_same_time(env, fakes):
    # A lean client (dash, no files) so the time measured is kestrix's, not the fake's.
    names = [f"api-{i:03}" for i in range(100)]
    kubectl = fakes.bin / "kubectl"
    kubectl.write_text("#!/bin/sh\n"
                       'if [ "$1" = get ]; then\n'
                       f"  printf 'ns %s\\n' {' '.join(names)}\n"
                       'else sleep 0.5; echo "    Image: repo/$3:1"; fi\n')
    kubectl.chmod(0o755)
    start = time.monotonic()
    terminal, out, err, status = run_on_pty(["kube", "kmg", "api"], on_pty=("stderr",), env=env, rows=120)
    took = time.monotonic() - start
    assert status == 0
    text = terminal.decode()
    assert all(f"repo/{name}:1" in text for name in names)
    # One after another this would take 50 s; bench/kube_kmg.py measures the
    # figure against its 2 s target on a quiet machine.
    assert took < 5.0
