#!/usr/bin/env python3
"""`kube track` through the real client (/usr/bin/kubectl) against the test
API server of tests/e2e/kube_api.py.

  load   PODS pods each printing RATE lines a second for SECONDS seconds,
         followed by `track --simple` (output to /dev/null) and by the tracker
         (in tmux): CPU of the kestrix process over the load (user + system,
         as a share of one core), its peak resident memory, and the clients
         it runs.
  flood  the tracker with one pod printing "y" as fast as the client reads
         (a `yes`) next to a calm one, for SECONDS seconds: peak resident
         memory of kestrix, and how long a key press ("f", expand and
         collapse) takes to show on screen, read back through tmux.

Targets: flood memory under 150 MB, key press drawn within 200 ms.

Usage: /usr/bin/python3 bench/kube_track_load.py load  [--pods 200] [--rate 10] [--seconds 20]
       /usr/bin/python3 bench/kube_track_load.py flood [--seconds 15]
Needs the installed kestrix (first on PATH, or $KESTRIX), kubectl and tmux.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from kube_api import Kube  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid: int) -> float:
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def status_kb(pid: int, field: str) -> int:
    return int(Path(f"/proc/{pid}/status").read_text().split(f"{field}:")[1].split()[0])


def children(pid: int) -> list[int]:
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def environment(kube: Kube, tools: Path) -> dict:
    env = kube.env(extra_path=tools)
    env["TMPDIR"] = os.environ.get("TMPDIR", "/tmp")
    return env


class Tmux:
    def __init__(self, env: dict, rows: int = 50, cols: int = 160):
        self.sock = f"kx-bench-{uuid.uuid4().hex[:8]}"
        self.env = env
        self.rows, self.cols = rows, cols

    def __call__(self, *args: str) -> str:
        return subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null", *args], check=True, capture_output=True,
                              text=True, env=self.env).stdout

    def start(self, command: str):
        self("new-session", "-d", "-x", str(self.cols), "-y", str(self.rows), f"{command}; exec sleep 600")

    def screen(self) -> str:
        return self("capture-pane", "-p", "-t", "0")

    def kestrix_pid(self) -> int:
        shell = int(self("display-message", "-p", "-t", "0", "#{pane_pid}").strip())
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if (pids := children(shell)):
                return pids[0]
            time.sleep(0.05)
        sys.exit("kestrix did not start")

    def wait_for(self, text: str, timeout: float = 60) -> float:
        start = time.monotonic()
        while text not in self.screen():
            if time.monotonic() - start > timeout:
                sys.exit(f"never saw {text!r}:\n{self.screen()}")
            time.sleep(0.005)
        return time.monotonic() - start

    def close(self):
        subprocess.run(["tmux", "-L", self.sock, "kill-server"], capture_output=True)


def measure(pid: int, seconds: float) -> dict:
    """CPU share and memory of kestrix over `seconds` from now."""
    cpu0, t0 = cpu_seconds(pid), time.monotonic()
    clients = 0
    while time.monotonic() - t0 < seconds:
        clients = max(clients, len(children(pid)))
        time.sleep(0.5)
    cpu1, t1 = cpu_seconds(pid), time.monotonic()
    return {"cpu": (cpu1 - cpu0) / (t1 - t0), "rss_kb": status_kb(pid, "VmRSS"), "peak_kb": status_kb(pid, "VmHWM"),
            "clients": clients}


def wait_streams(kube: Kube, pods: list[str], timeout: float = 120):
    deadline = time.monotonic() + timeout
    while sum(kube.scenario.streams_open("load", p) > 0 for p in pods) < len(pods):
        if time.monotonic() > deadline:
            sys.exit("not every pod is followed")
        time.sleep(0.2)


def load(exe: str, kube: Kube, env: dict, pods: int, rate: float, seconds: float):
    names = [f"pod-{i:03d}" for i in range(pods)]
    for name in names:
        kube.scenario.add_pod("load", name)
    print(f"{pods} pods x {rate:g} lines/s for {seconds:g} s, through the real client")

    # Simple mode: everything to /dev/null.
    proc = subprocess.Popen([exe, "kube", "track", "--simple", "pod-"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    wait_streams(kube, names)
    for name in names:
        kube.scenario.set_rate("load", name, rate)
    simple = measure(proc.pid, seconds)
    for name in names:
        kube.scenario.set_rate("load", name, 0)
    proc.terminate()
    proc.wait(timeout=30)
    time.sleep(1)
    report("track --simple", simple)

    tmux = Tmux(env)
    try:
        tmux.start(f"{exe} kube track pod-")
        pid = tmux.kestrix_pid()
        wait_streams(kube, names)
        for name in names:
            kube.scenario.set_rate("load", name, rate)
        tracker = measure(pid, seconds)
        for name in names:
            kube.scenario.set_rate("load", name, 0)
        tmux("send-keys", "-t", "0", "q")
        time.sleep(1)
    finally:
        tmux.close()
    report("tracker", tracker)


def report(what: str, m: dict):
    print(f"{what:15s} CPU {100 * m['cpu']:.1f}% of a core, resident {m['rss_kb'] / 1024:.1f} MB "
          f"(peak {m['peak_kb'] / 1024:.1f} MB), {m['clients']} clients")


def flood(exe: str, kube: Kube, env: dict, seconds: float):
    s = kube.scenario
    s.add_pod("load", "calm", lines=["calm line"])
    s.add_pod("load", "yes")
    s.set_flood("load", "yes", b"y\n")
    tmux = Tmux(env, rows=40, cols=120)
    try:
        tmux.start(f"{exe} kube track calm yes")
        pid = tmux.kestrix_pid()
        tmux.wait_for("│y")
        cpu0 = cpu_seconds(pid)
        start = time.monotonic()
        latencies, peak = [], 0
        while time.monotonic() - start < seconds:
            for shown in ("f: collapse", "f: expand"):
                t0 = time.monotonic()
                tmux("send-keys", "-t", "0", "f")
                tmux.wait_for(shown, timeout=30)
                latencies.append(time.monotonic() - t0)
            peak = max(peak, status_kb(pid, "VmRSS"))
            time.sleep(0.25)
        cpu = (cpu_seconds(pid) - cpu0) / (time.monotonic() - start)
        hwm = status_kb(pid, "VmHWM")
        s.set_flood("load", "yes", None)
        tmux("send-keys", "-t", "0", "q")
        time.sleep(1)
    finally:
        tmux.close()
    latencies.sort()
    print(f"flood for {seconds:g} s: resident peak {max(peak, hwm) / 1024:.1f} MB, kestrix CPU {100 * cpu:.0f}% "
          f"of a core")
    print(f"key press drawn: median {1000 * statistics.median(latencies):.0f} ms, "
          f"p90 {1000 * latencies[int(0.9 * (len(latencies) - 1))]:.0f} ms, max {1000 * latencies[-1]:.0f} ms "
          f"({len(latencies)} presses; each includes tmux's own capture time)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["load", "flood"])
    parser.add_argument("--pods", type=int, default=200)
    parser.add_argument("--rate", type=float, default=10)
    parser.add_argument("--seconds", type=float, default=None)
    args = parser.parse_args()
    exe = os.environ.get("KESTRIX") or shutil.which("kestrix")
    if not exe or not shutil.which("tmux") or not os.path.exists("/usr/bin/kubectl"):
        sys.exit("needs kestrix, tmux and /usr/bin/kubectl")
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        tools = root / "tools"
        tools.mkdir()
        for tool in ("tmux", "sleep"):
            (tools / tool).symlink_to(shutil.which(tool))
        kube = Kube(root)
        try:
            env = environment(kube, tools)
            if args.case == "load":
                load(exe, kube, env, args.pods, args.rate, args.seconds or 20)
            else:
                flood(exe, kube, env, args.seconds or 15)
        finally:
            kube.close()


if __name__ == "__main__":
    main()
