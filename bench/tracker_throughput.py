#!/usr/bin/env python3
"""The tracker under load, in tmux: PODS fake pods each print RATE lines a
second for SECONDS seconds into `kestrix kube track`. Reports the CPU share
of the kestrix process over the load, how stale the newest line on screen is
(sampled about every 50 ms: the age of the newest line visible in each pane
when the screen is read), and memory: peak resident size, its growth over
the load and that growth less the panes' text.

Targets: CPU under 60% of one core, new lines visible within 100 ms, memory
under 50 MB above the panes' text.

Usage: bench/tracker_throughput.py [--pods 8] [--rate 20000] [--seconds 10]
Needs the installed kestrix first on PATH (scripts/dev-install) and tmux.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

LINE_BYTES = 100
PANE_LINES = 5000

GENERATOR = r'''
import os, sys, time
name, rate, seconds, delay = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
with open(sys.argv[5], "a") as pids:
    pids.write(f"{os.getpid()}\n")
out = sys.stdout.buffer
time.sleep(delay)
start = time.monotonic()
written = 0
total = int(rate * seconds)
while written < total:
    now = time.monotonic()
    due = min(total, int((now - start) * rate) + 1)
    if due > written:
        stamp = f"{now:.6f}"
        chunk = []
        for seq in range(written, due):
            head = f"{name} {seq:09d} {stamp} "
            chunk.append(head + "x" * ({LINE_BYTES} - 1 - len(head)) + "\n")
        out.write("".join(chunk).encode())
        out.flush()
        written = due
    time.sleep(0.002)
time.sleep(3600)
'''.replace("{LINE_BYTES}", str(LINE_BYTES))


def tmux(sock, *args, env=None):
    return subprocess.run(["tmux", "-L", sock, "-f", "/dev/null", *args], check=True, capture_output=True,
                          text=True, env=env).stdout


def cpu_seconds(pid: int) -> float:
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory_kb(pid: int, key: str) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pods", type=int, default=8)
    ap.add_argument("--rate", type=int, default=20000)
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--cols", type=int, default=200)
    ap.add_argument("--rows", type=int, default=50)
    args = ap.parse_args()
    kestrix = shutil.which("kestrix")
    if not kestrix or not shutil.which("tmux"):
        sys.exit("needs kestrix on PATH and tmux")

    work = Path(tempfile.mkdtemp(prefix="kx-tracker-load-"))
    (work / "bin").mkdir()
    (work / "gen.py").write_text(GENERATOR)
    listing = "".join(f"load   pod-{i}\n" for i in range(args.pods))
    delay = 3.0  # the interface is up and measured before the load starts
    kubectl = work / "bin" / "kubectl"
    kubectl.write_text(
        "#!/bin/bash\n"
        f"case \"$1\" in\n  get) printf '%s' '{listing}'; exit 0;;\n"
        f"  logs) exec {sys.executable} {work}/gen.py \"${{@: -1}}\" {args.rate} {args.seconds} {delay} {work}/pids;;\n"
        "esac\n")
    kubectl.chmod(0o755)
    env = dict(os.environ, PATH=f"{work / 'bin'}:{os.environ['PATH']}")
    sock = f"kx-load-{uuid.uuid4().hex[:8]}"
    tmux(sock, "new-session", "-d", "-x", str(args.cols), "-y", str(args.rows),
         f"{kestrix} kube track pod; exec sleep 600", env=env)
    try:
        shell = tmux(sock, "display-message", "-p", "-t", "0", "#{pane_pid}").strip()
        pid = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            screen = tmux(sock, "capture-pane", "-p", "-t", "0")
            children = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout.split()
            if children and "┌ load/pod-" in screen:
                pid = int(children[0])
                break
            time.sleep(0.1)
        if pid is None:
            sys.exit("the tracker did not start:\n" + screen)
        rss_before = memory_kb(pid, "VmRSS")

        pattern = re.compile(r"(pod-\d+) (\d{9}) (\d+\.\d+) x")
        # Wait for the first loaded line, then measure over the load.
        while True:
            screen = tmux(sock, "capture-pane", "-p", "-t", "0")
            if pattern.search(screen):
                break
            time.sleep(0.01)
        cpu0, wall0 = cpu_seconds(pid), time.monotonic()
        staleness = []
        newest_seq = {}
        while time.monotonic() - wall0 < args.seconds:
            screen = tmux(sock, "capture-pane", "-p", "-t", "0")
            seen_at = time.monotonic()
            newest = {}
            for pod, seq, stamp in pattern.findall(screen):
                newest[pod] = max(newest.get(pod, 0.0), float(stamp))
                newest_seq[pod] = max(newest_seq.get(pod, 0), int(seq))
            staleness.extend(seen_at - t for t in newest.values())
            time.sleep(0.05)
        cpu1, wall1 = cpu_seconds(pid), time.monotonic()
        time.sleep(1.0)
        rss_after = memory_kb(pid, "VmRSS")
        peak = memory_kb(pid, "VmHWM")

        staleness.sort()
        text_mb = args.pods * min(PANE_LINES, args.rate * args.seconds) * LINE_BYTES / 1e6
        growth_mb = (rss_after - rss_before) / 1024
        print(f"load: {args.pods} pods x {args.rate} lines/s x {args.seconds:g} s, {LINE_BYTES}-byte lines, "
              f"{args.cols}x{args.rows} terminal")
        print(f"cpu of kestrix: {100 * (cpu1 - cpu0) / (wall1 - wall0):.1f}% of one core")
        print(f"newest line on screen, age when read (ms): median {1000 * statistics.median(staleness):.0f}, "
              f"p95 {1000 * staleness[int(0.95 * (len(staleness) - 1))]:.0f}, max {1000 * staleness[-1]:.0f} "
              f"({len(staleness)} pane samples)")
        print(f"highest line number seen per pane: {min(newest_seq.values())}..{max(newest_seq.values())} "
              f"of {int(args.rate * args.seconds) - 1}")
        print(f"memory: resident {rss_before / 1024:.1f} MB before the load, {rss_after / 1024:.1f} MB after, "
              f"peak {peak / 1024:.1f} MB; growth {growth_mb:.1f} MB, panes' text {text_mb:.1f} MB, "
              f"growth less text {growth_mb - text_mb:.1f} MB")
    finally:
        subprocess.run(["tmux", "-L", sock, "kill-server"], capture_output=True)
        # The generators this run started, by the ids they recorded.
        pids = work / "pids"
        for pid_text in (pids.read_text().split() if pids.exists() else []):
            try:
                os.kill(int(pid_text), 9)
            except ProcessLookupError:
                pass
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
