#!/usr/bin/env python3
"""`kube kmg` over PODS pods whose description takes 0.5 s each, through the
real client (/usr/bin/kubectl) against the test API server
(tests/e2e/kube_api.py), with the display on a pseudo-terminal.

Prints the wall time of the whole command, the peak of the summed resident
memory of kestrix and all its descendants, and the most clients alive at
once (sampled every 50 ms from /proc). Targets: 100 pods under 2.5 s;
1000 pods under 2 GB, at most 32 clients, no slower than one client per pod
all at once (87 s and more than 33 GB on this machine).

The installed kestrix (first on PATH, or $KESTRIX) runs.
Usage: bench/kube_kmg.py [PODS] [ROUNDS]   (defaults 100, 3)
"""

import os
import pty
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from kube_api import Kube  # noqa: E402

PAGE = os.sysconf("SC_PAGE_SIZE")


def process_table() -> dict[int, tuple[int, int, str]]:
    """pid -> (parent pid, resident bytes, command name)."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
            statm = Path(f"/proc/{entry}/statm").read_text().split()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry)] = (int(fields[1]), int(statm[1]) * PAGE, name)
    return table


class Sampler(threading.Thread):
    """Follows the process tree under `root` until stopped."""

    def __init__(self, root: int):
        super().__init__(daemon=True)
        self.root = root
        self.peak_rss = 0
        self.peak_clients = 0
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            table = process_table()
            children: dict[int, list[int]] = {}
            for pid, (ppid, _, _) in table.items():
                children.setdefault(ppid, []).append(pid)
            tree, todo = [], [self.root]
            while todo:
                pid = todo.pop()
                if pid in table:
                    tree.append(pid)
                    todo.extend(children.get(pid, []))
            self.peak_rss = max(self.peak_rss, sum(table[p][1] for p in tree))
            self.peak_clients = max(self.peak_clients, sum(1 for p in tree if table[p][2] == "kubectl"))
            time.sleep(0.05)


def one_run(exe: str, env: dict, pods: int) -> tuple[float, int, int]:
    master, slave = pty.openpty()
    start = time.monotonic()
    proc = subprocess.Popen([exe, "kube", "kmg", "api"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    sampler = Sampler(proc.pid)
    sampler.start()
    seen = bytearray()
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        seen += data
    proc.wait()
    took = time.monotonic() - start
    sampler.done.set()
    sampler.join()
    os.close(master)
    if proc.returncode != 0 or seen.count(b"repo/api-") < pods:
        sys.exit(f"kmg failed: status {proc.returncode}")
    return took, sampler.peak_rss, sampler.peak_clients


def main():
    pods = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    exe = os.environ.get("KESTRIX") or shutil.which("kestrix")
    if not exe:
        sys.exit("kestrix is not installed")
    with tempfile.TemporaryDirectory() as tmp:
        kube = Kube(Path(tmp))
        try:
            for i in range(pods):
                kube.scenario.add_pod("ns", f"api-{i:04}", images=[f"repo/api-{i:04}:1"])
            kube.scenario.set(describe_delay=0.5)
            env = kube.env()
            # One listing first, so the client's discovery cache is warm as on a user's machine.
            subprocess.run(["kubectl", "get", "pods", "-A"], env=env, capture_output=True, check=True)
            runs = [one_run(exe, env, pods) for _ in range(rounds)]
        finally:
            kube.close()
    times = sorted(r[0] for r in runs)
    print(f"kmg over {pods} pods, 0.5 s per description, real client: best {times[0]:.2f} s, "
          f"median {times[len(times) // 2]:.2f} s; peak memory of kestrix and its children "
          f"{max(r[1] for r in runs) / 2**20:.0f} MB; most clients at once {max(r[2] for r in runs)}; "
          f"most descriptions answered at once {kube.scenario.peak_pods}")


if __name__ == "__main__":
    main()
