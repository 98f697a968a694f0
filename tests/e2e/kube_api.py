"""A small Kubernetes API server for the end-to-end tests, so the kube
commands run through the real client (/usr/bin/kubectl) as on a cluster.

It serves what the client asks for when kestrix lists, describes and follows
pods: /version, discovery (/api, /apis, /api/v1), the pod listing with
paging (limit/continue), one pod, its namespace, its events, and a pod's log
followed (?follow=true&tailLines=N&container=C) as a chunked response that
stays open while the container runs and ends when it restarts or the pod is
deleted.

The test drives a `Scenario` while the server runs (every method takes the
scenario's lock): pods and their containers, log lines (bytes, so invalid
UTF-8 is possible), a line rate, restarts, deletions, delays, failures.
Standard library only; plain HTTP, or TLS with a throw-away certificate.
"""

import itertools
import json
import os
import shutil
import signal
import ssl
import subprocess
import threading
import time
import urllib.parse
from collections import deque
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import pytest

KUBECTL = "/usr/bin/kubectl"
KEEP_LINES = 2000  # per container run: more than any tail the client asks for

_uids = itertools.count(1)


@dataclass
class Container:
    name: str
    image: str | None = "repo/app:1"
    run: int = 0                # restarts so far; a restart starts a new log
    lines: deque = field(default_factory=lambda: deque(maxlen=KEEP_LINES))
    written: int = 0            # lines ever written in this run (the index after the last)
    rate: float = 0.0           # lines per second the server adds itself
    flood: bytes | None = None  # a line written as fast as the connection takes it

    def append(self, line: bytes):
        self.lines.append(line if line.endswith(b"\n") else line + b"\n")
        self.written += 1


@dataclass
class Pod:
    namespace: str
    name: str
    containers: list[Container]
    init_containers: list[Container] = field(default_factory=list)
    uid: str = field(default_factory=lambda: f"00000000-0000-0000-0000-{next(_uids):012d}")
    deleted: bool = False
    describe_delay: float = 0.0        # seconds its description takes (besides the scenario's)
    describe_status: int | None = None  # answer requests for the pod itself with this error

    def container(self, name: str | None) -> Container | None:
        if name is None:
            return self.containers[0] if len(self.containers) == 1 else None
        return next((c for c in self.containers + self.init_containers if c.name == name), None)


class Scenario:
    """What the cluster holds and how its server behaves; shared with the
    server's threads, so every change goes through the lock."""

    def __init__(self):
        self.cond = threading.Condition()
        self.pods: dict[tuple[str, str], Pod] = {}
        self.page_size: int | None = None  # the most pods a listing page holds (besides the client's limit)
        self.list_delay = 0.0              # seconds before each listing page
        self.describe_delay = 0.0          # seconds one description takes (on its events request)
        self.log_delay = 0.0               # seconds before a log stream starts
        self.status: int | None = None     # answer every API request with this error (401, 403, 500…)
        self.requests: list[str] = []      # every path asked for, in order
        self.in_flight_pods = 0            # descriptions being answered right now
        self.peak_pods = 0                 # the most at once
        self.log_requests: dict[tuple[str, str], int] = {}  # (ns/pod, container) -> streams started
        self.open_logs: dict[tuple[str, str], int] = {}     # (ns/pod, container) -> streams open now

    # --- what the test sets up ---------------------------------------------
    def add_pod(self, namespace: str, name: str, images: list[str | None] | None = None,
                containers: list[str] | None = None, init_images: list[str | None] = (),
                lines: list[bytes | str] = (), rate: float = 0.0) -> Pod:
        """A running pod. `images`: one container per image (default one);
        `containers`: their names (default "app", "app-2"…); `lines`: the
        first container's log so far; `rate`: lines per second it adds."""
        images = list(images) if images is not None else ["repo/app:1"]
        names = containers or [("app" if i == 0 else f"app-{i + 1}") for i in range(len(images))]
        pod = Pod(namespace, name, [Container(n, img) for n, img in zip(names, images)],
                  [Container(f"init-{i + 1}", img) for i, img in enumerate(init_images)])
        for line in lines:
            pod.containers[0].append(line.encode() if isinstance(line, str) else line)
        pod.containers[0].rate = rate
        with self.cond:
            self.pods[(namespace, name)] = pod
            self.cond.notify_all()
        return pod

    def add_pods(self, namespace: str, names, **kw):
        for name in names:
            self.add_pod(namespace, name, **kw)

    def write(self, namespace: str, name: str, *lines: bytes | str, container: str | None = None):
        """Appends lines to a container's log (each gets a line feed if it has none)."""
        with self.cond:
            c = self._pod(namespace, name).container(container) or self._pod(namespace, name).containers[0]
            for line in lines:
                c.append(line.encode() if isinstance(line, str) else line)
            self.cond.notify_all()

    def set_rate(self, namespace: str, name: str, rate: float, container: str | None = None):
        with self.cond:
            pod = self._pod(namespace, name)
            (pod.container(container) or pod.containers[0]).rate = rate
            self.cond.notify_all()

    def set_flood(self, namespace: str, name: str, line: bytes | None, container: str | None = None):
        """While set, a follower of the container gets these bytes over and over as fast as it
        reads. Bytes without a line feed make one endless line, which the real
        client buffers whole: its memory grows by about 100 MB a second until
        the flood stops, so keep such a flood short."""
        with self.cond:
            pod = self._pod(namespace, name)
            (pod.container(container) or pod.containers[0]).flood = line
            self.cond.notify_all()

    def restart(self, namespace: str, name: str, container: str | None = None, lines: list[bytes | str] = ()):
        """The container restarts: open follows of it end, its log starts anew with `lines`."""
        with self.cond:
            pod = self._pod(namespace, name)
            c = pod.container(container) or pod.containers[0]
            c.run += 1
            c.lines.clear()
            c.written = 0
            for line in lines:
                c.append(line.encode() if isinstance(line, str) else line)
            self.cond.notify_all()

    def delete(self, namespace: str, name: str):
        """The pod is gone: open follows of it end, the listing no longer has it."""
        with self.cond:
            pod = self.pods.pop((namespace, name))
            pod.deleted = True
            self.cond.notify_all()

    def set_pod(self, namespace: str, name: str, **settings):
        """Changes a pod's describe_delay or describe_status."""
        with self.cond:
            pod = self._pod(namespace, name)
            for key, value in settings.items():
                if key not in ("describe_delay", "describe_status"):
                    raise AttributeError(key)
                setattr(pod, key, value)

    def set(self, **settings):
        """Changes any of page_size, list_delay, describe_delay, log_delay, status."""
        with self.cond:
            for key, value in settings.items():
                if not hasattr(self, key) or key.startswith("_"):
                    raise AttributeError(key)
                setattr(self, key, value)
            self.cond.notify_all()

    # --- what the test reads back ------------------------------------------
    def paths(self) -> list[str]:
        with self.cond:
            return list(self.requests)

    def streams_started(self, namespace: str, name: str, container: str | None = None) -> int:
        with self.cond:
            return sum(n for (key, c), n in self.log_requests.items()
                       if key == f"{namespace}/{name}" and (container is None or c == container))

    def streams_open(self, namespace: str, name: str) -> int:
        with self.cond:
            return sum(n for (key, _), n in self.open_logs.items() if key == f"{namespace}/{name}")

    def _pod(self, namespace: str, name: str) -> Pod:
        return self.pods[(namespace, name)]

    # --- the ticker: lines at a rate ----------------------------------------
    def tick(self, now: float, last: dict):
        with self.cond:
            changed = False
            for pod in self.pods.values():
                for c in pod.containers:
                    if c.rate <= 0:
                        continue
                    key = (pod.uid, c.name, c.run)
                    due = last.setdefault(key, [now, 0.0])
                    due[1] += (now - due[0]) * c.rate
                    due[0] = now
                    while due[1] >= 1:
                        due[1] -= 1
                        c.append(f"{pod.name} {c.name} line {c.written + 1}".encode())
                        changed = True
            if changed:
                self.cond.notify_all()


# --- the answers, as the API server writes them ------------------------------

def status_body(code: int, reason: str, message: str, details: dict | None = None) -> dict:
    body = {"kind": "Status", "apiVersion": "v1", "metadata": {}, "status": "Failure", "message": message,
            "reason": reason, "code": code}
    if details:
        body["details"] = details
    return body


REASONS = {400: "BadRequest", 401: "Unauthorized", 403: "Forbidden", 404: "NotFound", 500: "InternalError",
           503: "ServiceUnavailable"}

STARTED = "2026-12-13T05:00:00Z"

POD_RESOURCES = [
    {"name": "pods", "singularName": "pod", "namespaced": True, "kind": "Pod",
     "verbs": ["create", "delete", "get", "list", "patch", "update", "watch"], "shortNames": ["po"],
     "categories": ["all"]},
    {"name": "pods/log", "singularName": "", "namespaced": True, "kind": "Pod", "verbs": ["get"]},
    {"name": "namespaces", "singularName": "namespace", "namespaced": False, "kind": "Namespace",
     "verbs": ["get", "list"], "shortNames": ["ns"]},
    {"name": "events", "singularName": "event", "namespaced": True, "kind": "Event",
     "verbs": ["get", "list"], "shortNames": ["ev"]},
]


def container_spec(c: Container) -> dict:
    spec = {"name": c.name, "resources": {}, "imagePullPolicy": "IfNotPresent"}
    if c.image is not None:
        spec["image"] = c.image
    return spec


def container_status(c: Container, init: bool) -> dict:
    status = {"name": c.name, "image": c.image or "", "imageID": "", "restartCount": c.run,
              "containerID": f"containerd://{c.name}{c.run}", "started": not init, "ready": not init}
    if init:
        status["state"] = {"terminated": {"exitCode": 0, "reason": "Completed", "startedAt": STARTED,
                                          "finishedAt": STARTED}}
    else:
        status["state"] = {"running": {"startedAt": STARTED}}
    return status


def pod_object(pod: Pod) -> dict:
    return {
        "kind": "Pod", "apiVersion": "v1",
        "metadata": {"name": pod.name, "namespace": pod.namespace, "uid": pod.uid, "resourceVersion": "1",
                     "creationTimestamp": STARTED, "labels": {"app": pod.name}},
        "spec": {"containers": [container_spec(c) for c in pod.containers],
                 "initContainers": [container_spec(c) for c in pod.init_containers] or None,
                 "nodeName": "node-1", "restartPolicy": "Always", "serviceAccountName": "default"},
        "status": {"phase": "Running", "hostIP": "10.0.0.1", "podIP": "10.1.0.1", "startTime": STARTED,
                   "qosClass": "BestEffort",
                   "conditions": [{"type": "Ready", "status": "True", "lastTransitionTime": STARTED}],
                   "initContainerStatuses": [container_status(c, True) for c in pod.init_containers] or None,
                   "containerStatuses": [container_status(c, False) for c in pod.containers]},
    }


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server: "KubeApiServer"

    def log_message(self, *args):
        pass  # the scenario keeps the record

    def send_json(self, code: int, body: dict):
        data = json.dumps(body).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_status(self, code: int, message: str | None = None, details: dict | None = None):
        reason = REASONS.get(code, "Unknown")
        self.send_json(code, status_body(code, reason, message or reason, details))

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query).items()}
        parts = [urllib.parse.unquote(p) for p in url.path.strip("/").split("/") if p]
        s = self.server.scenario
        with s.cond:
            s.requests.append(self.path)
            status = s.status
        try:
            if parts == ["version"]:
                return self.send_json(200, {"major": "1", "minor": "32", "gitVersion": "v1.32.0",
                                            "platform": "linux/amd64"})
            if status is not None:
                return self.send_status(status)
            if parts == ["api"]:
                return self.send_json(200, {"kind": "APIVersions", "versions": ["v1"],
                                            "serverAddressByClientCIDRs": [
                                                {"clientCIDR": "0.0.0.0/0", "serverAddress": "127.0.0.1"}]})
            if parts == ["apis"]:
                return self.send_json(200, {"kind": "APIGroupList", "apiVersion": "v1", "groups": []})
            if parts == ["api", "v1"]:
                return self.send_json(200, {"kind": "APIResourceList", "groupVersion": "v1",
                                            "resources": POD_RESOURCES})
            if parts == ["api", "v1", "pods"]:
                return self.list_pods(None, query)
            if len(parts) == 4 and parts[:3] == ["api", "v1", "namespaces"]:
                return self.namespace(parts[3])
            if len(parts) == 5 and parts[:3] == ["api", "v1", "namespaces"]:
                if parts[4] == "pods":
                    return self.list_pods(parts[3], query)
                if parts[4] == "events":
                    return self.events(parts[3], query)
            if len(parts) == 6 and parts[:3] == ["api", "v1", "namespaces"] and parts[4] == "pods":
                return self.get_pod(parts[3], parts[5])
            if len(parts) == 7 and parts[:3] == ["api", "v1", "namespaces"] and parts[4:7:2] == ["pods", "log"]:
                return self.follow_log(parts[3], parts[5], query)
            return self.send_status(404, "the server could not find the requested resource")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def namespace(self, name: str):
        with self.server.scenario.cond:
            known = any(ns == name for ns, _ in self.server.scenario.pods)
        if not known:
            return self.send_status(404, f'namespaces "{name}" not found', {"name": name, "kind": "namespaces"})
        self.send_json(200, {"kind": "Namespace", "apiVersion": "v1",
                             "metadata": {"name": name, "uid": f"ns-{name}", "creationTimestamp": STARTED},
                             "spec": {"finalizers": ["kubernetes"]}, "status": {"phase": "Active"}})

    def list_pods(self, namespace: str | None, query: dict):
        s = self.server.scenario
        with s.cond:
            delay = s.list_delay
        time.sleep(delay)
        with s.cond:
            pods = [p for key, p in sorted(s.pods.items()) if namespace is None or p.namespace == namespace]
            start = int(query.get("continue") or 0)
            size = int(query.get("limit") or 0) or len(pods)
            if s.page_size:
                size = min(size, s.page_size)
            page = pods[start:start + size]
            items = [pod_object(p) for p in page]
        metadata = {"resourceVersion": "1"}
        if start + size < len(pods):
            metadata["continue"] = str(start + size)
            metadata["remainingItemCount"] = len(pods) - start - size
        self.send_json(200, {"kind": "PodList", "apiVersion": "v1", "metadata": metadata, "items": items})

    def get_pod(self, namespace: str, name: str):
        s = self.server.scenario
        with s.cond:
            pod = s.pods.get((namespace, name))
            failure = pod.describe_status if pod else None
            body = pod_object(pod) if pod else None
        if failure is not None:
            return self.send_status(failure)
        if body is None:
            return self.send_status(404, f'pods "{name}" not found', {"name": name, "kind": "pods"})
        self.send_json(200, body)

    def events(self, namespace: str, query: dict):
        """`describe` asks for a pod's events once, after the pod: its delay goes
        here, so a description takes the delay once, and the requests in flight
        count the descriptions running."""
        s = self.server.scenario
        selector = dict(part.split("=", 1) for part in query.get("fieldSelector", "").split(",") if "=" in part)
        with s.cond:
            s.in_flight_pods += 1
            s.peak_pods = max(s.peak_pods, s.in_flight_pods)
            pod = s.pods.get((namespace, selector.get("involvedObject.name", "")))
            delay = s.describe_delay + (pod.describe_delay if pod else 0.0)
        try:
            time.sleep(delay)
        finally:
            with s.cond:
                s.in_flight_pods -= 1
        self.send_json(200, {"kind": "EventList", "apiVersion": "v1", "metadata": {"resourceVersion": "1"},
                             "items": []})

    def follow_log(self, namespace: str, name: str, query: dict):
        s = self.server.scenario
        with s.cond:
            pod = s.pods.get((namespace, name))
            container = pod.container(query.get("container")) if pod else None
            delay = s.log_delay
            key = (f"{namespace}/{name}", container.name if container else "")
            if container:
                s.log_requests[key] = s.log_requests.get(key, 0) + 1
        if pod is None:
            return self.send_status(404, f'pods "{name}" not found', {"name": name, "kind": "pods"})
        if container is None:
            names = " ".join(c.name for c in pod.containers)
            wanted = query.get("container")
            message = (f"container {wanted} is not valid for pod {name}" if wanted else
                       f"a container name must be specified for pod {name}, choose one of: [{names}]")
            return self.send_status(400, message)
        time.sleep(delay)
        tail = int(query["tailLines"]) if "tailLines" in query else None
        follow = query.get("follow") == "true"

        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        with s.cond:
            s.open_logs[key] = s.open_logs.get(key, 0) + 1
        try:
            self.stream_log(pod, container, tail, follow)
        finally:
            with s.cond:
                s.open_logs[key] -= 1

    def stream_log(self, pod: Pod, container: Container, tail: int | None, follow: bool):
        s = self.server.scenario
        with s.cond:
            run = container.run
            lines = list(container.lines)
            position = container.written
        if tail is not None:
            lines = lines[-tail:] if tail > 0 else []
        self.chunk(b"".join(lines))
        while follow:
            with s.cond:
                while (not pod.deleted and container.run == run and container.written == position
                       and container.flood is None and not self.server.stopping):
                    s.cond.wait(0.5)
                if pod.deleted or container.run != run or self.server.stopping:
                    break
                new = min(container.written - position, len(container.lines))
                fresh = list(itertools.islice(container.lines, len(container.lines) - new, None))
                position = container.written
                flood = container.flood
            data = b"".join(fresh)
            if flood is not None:
                data += flood * max(1, 65536 // max(1, len(flood)))
            self.chunk(data)
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()
        self.close_connection = True

    def chunk(self, data: bytes):
        if data:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
            self.wfile.flush()


class KubeApiServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, scenario: Scenario, tls: tuple[Path, Path] | None = None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.scenario = scenario
        self.stopping = False
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(str(tls[0]), str(tls[1]))
            self.socket = context.wrap_socket(self.socket, server_side=True)
        self.scheme = "https" if tls else "http"
        self.url = f"{self.scheme}://127.0.0.1:{self.server_address[1]}"
        self._workers = [threading.Thread(target=self.serve_forever, daemon=True),
                         threading.Thread(target=self._ticker, daemon=True)]
        for t in self._workers:
            t.start()

    def _ticker(self):
        last: dict = {}
        while not self.stopping:
            self.scenario.tick(time.monotonic(), last)
            time.sleep(0.02)

    def stop(self):
        self.stopping = True
        with self.scenario.cond:
            self.scenario.cond.notify_all()
        self.shutdown()
        self.server_close()


# --- kubeconfig, certificate, credential plugin --------------------------------

def make_certificate(directory: Path) -> tuple[Path, Path]:
    """A throw-away self-signed certificate for 127.0.0.1: (certificate, key)."""
    cert, key = directory / "server.crt", directory / "server.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
    return cert, key


def write_kubeconfig(path: Path, server: str, ca: Path | None = None, user: dict | None = None):
    """A kubeconfig whose current context is the given server (JSON is YAML)."""
    cluster = {"server": server}
    if ca is not None:
        cluster["certificate-authority"] = str(ca)
    config = {"apiVersion": "v1", "kind": "Config", "preferences": {},
              "clusters": [{"name": "test", "cluster": cluster}],
              "users": [{"name": "tester", "user": user or {}}],
              "contexts": [{"name": "test", "context": {"cluster": "test", "user": "tester"}}],
              "current-context": "test"}
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(config, indent=1))


SIGN_IN_URL = "https://login.example.test/device?code=KX-1234"

# The credential plugin: its mode file says what the next run does —
# "ok" hands out a token, "fail" asks for a sign-in and fails, "hang" asks
# for one and waits for it (its pid goes into pids, one a line).
CREDENTIAL_PLUGIN = """#!/bin/sh
dir="${0%%/*}"
echo $$ >> "$dir/pids"
read -r mode < "$dir/mode"
case "$mode" in
  ok) printf '{"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential","status":{"token":"t0k3n"}}\\n' ;;
  fail) echo "Please visit the following URL to authenticate: %s" >&2; exit 1 ;;
  hang) echo "Please visit the following URL to authenticate: %s" >&2; exec /bin/sleep 300 ;;
esac
""" % (SIGN_IN_URL, SIGN_IN_URL)


class CredentialPlugin:
    def __init__(self, directory: Path, mode: str = "ok"):
        self.dir = directory
        directory.mkdir(parents=True, exist_ok=True)
        self.path = directory / "sign-in"
        self.path.write_text(CREDENTIAL_PLUGIN)
        self.path.chmod(0o755)
        self.set_mode(mode)

    def set_mode(self, mode: str):
        assert mode in ("ok", "fail", "hang")
        (self.dir / "mode").write_text(mode)

    def pids(self) -> list[int]:
        f = self.dir / "pids"
        return [int(p) for p in f.read_text().split()] if f.exists() else []

    def alive(self) -> list[int]:
        """The plugin runs still going (a zombie counts as gone)."""
        alive = []
        for pid in self.pids():
            try:
                state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
            if state != "Z":
                alive.append(pid)
        return alive

    def end_leftovers(self):
        """Ends the runs that outlived the test, so a failure leaks nothing."""
        for pid in self.alive():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def user(self) -> dict:
        return {"exec": {"apiVersion": "client.authentication.k8s.io/v1", "command": str(self.path),
                         "interactiveMode": "Never", "provideClusterInfo": False}}


# --- the pytest side ---------------------------------------------------------

class Kube:
    """A running server and the environment that points the real client at it."""

    def __init__(self, root: Path, tls: bool = False, plugin_mode: str | None = None):
        self.root = root
        self.home = root / "home"
        self.home.mkdir(exist_ok=True)
        self.kubeconfig = self.home / ".kube" / "config"
        self.scenario = Scenario()
        self.plugin = CredentialPlugin(root / "plugin", plugin_mode) if plugin_mode else None
        cert = make_certificate(root) if tls else None
        self.server = KubeApiServer(self.scenario, cert)
        write_kubeconfig(self.kubeconfig, self.server.url, cert[0] if cert else None,
                         self.plugin.user() if self.plugin else None)
        # The client's own tools only: kubectl under its usual name, nothing else of the machine's.
        self.bin = root / "kubebin"
        self.bin.mkdir(exist_ok=True)
        (self.bin / "kubectl").symlink_to(KUBECTL)

    def env(self, extra_path: Path | None = None, **overrides) -> dict[str, str]:
        from conftest import clean_env

        path = str(self.bin) if extra_path is None else f"{extra_path}:{self.bin}"
        return clean_env(None, PATH=path, HOME=str(self.home), KUBECONFIG=str(self.kubeconfig), **overrides)

    def close(self):
        """Stops the server (the client then meets a refused connection); may be called again."""
        if not self.server.stopping:
            self.server.stop()
        if self.plugin:
            self.plugin.end_leftovers()


def kubectl_or_skip():
    if not os.path.exists(KUBECTL):
        pytest.skip(f"{KUBECTL} (the real Kubernetes client) is not installed")


@pytest.fixture
def kube(tmp_path):
    """The API server with an empty cluster and a kubeconfig for it; the test
    adds pods through `kube.scenario` and runs kestrix with `kube.env()`."""
    kubectl_or_skip()
    k = Kube(tmp_path)
    yield k
    k.close()


@pytest.fixture
def kube_tls(tmp_path):
    """The same over TLS, whose user signs in through the credential plugin
    (`kube_tls.plugin.set_mode("fail" | "hang" | "ok")`)."""
    kubectl_or_skip()
    if not shutil.which("openssl"):
        pytest.skip("openssl is needed for the throw-away certificate")
    k = Kube(tmp_path, tls=True, plugin_mode="ok")
    yield k
    k.close()
