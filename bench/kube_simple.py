#!/usr/bin/env python3
"""Throughput of `kube track --simple`: 8 fake pods each printing 200,000 log
lines of about 100 bytes, written to /dev/null, against
`cat f1 … f8 | cat >/dev/null` over the same files in the same run.

The installed kestrix (first on PATH, or $KESTRIX) runs against a fake
kubectl. Each pod's first log run prints its file and leaves a marker; the
time is from the first run starting to the last file fully handed over
(within one pipe buffer of the end). Target: at least 25% of the cat rate.

Usage: bench/kube_simple.py [LINES_PER_POD] [ROUNDS]   (defaults 200000, 3)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PODS = 8


def make_files(root: Path, lines: int) -> list[Path]:
    files = []
    for p in range(PODS):
        f = root / f"pod-{p}.log"
        filler = "x" * 43
        with f.open("w") as out:
            for i in range(lines):
                # About 100 bytes: a timestamp, a level, the pod and a counter.
                out.write(f"2024-05-01T12:00:00.{i % 1000000:06d}Z INFO pod-{p} request {i:07d} {filler}\n")
        files.append(f)
    return files


def fake_kubectl(bin_dir: Path, data: Path):
    k = bin_dir / "kubectl"
    k.write_text(
        "#!/bin/sh\n"
        f'd="{data}"\n'
        'case "$1" in\n'
        "  get) for p in 0 1 2 3 4 5 6 7; do echo \"bench pod-$p\"; done ;;\n"
        "  logs)\n"
        '    for pod; do :; done  # the last argument: the pod name\n'
        '    if mkdir "$d/started.$pod" 2>/dev/null; then\n'
        '      : > "$d/start.$pod"; cat "$d/$pod.log"; : > "$d/done.$pod"\n'
        "    fi\n"
        "    exec sleep 600 ;;\n"
        "esac\n")
    k.chmod(0o755)


def mtime(path: Path) -> float:
    return path.stat().st_mtime


def run_kestrix(exe: str, env: dict, data: Path) -> float:
    for marker in data.glob("st*.pod-*"):
        marker.rmdir() if marker.is_dir() else marker.unlink()
    for marker in data.glob("done.pod-*"):
        marker.unlink()
    proc = subprocess.Popen([exe, "kube", "track", "--simple", "pod"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True)
    deadline = time.monotonic() + 300
    while len(list(data.glob("done.pod-*"))) < PODS:
        if time.monotonic() > deadline or proc.poll() is not None:
            os.killpg(proc.pid, signal.SIGKILL)
            sys.exit(f"kestrix did not finish: {proc.stderr.read().decode()}")
        time.sleep(0.01)
    took = max(mtime(d) for d in data.glob("done.pod-*")) - min(mtime(s) for s in data.glob("start.pod-*"))
    os.killpg(proc.pid, signal.SIGINT)
    proc.wait(timeout=30)
    return took


def run_cat(files: list[Path]) -> float:
    start = time.monotonic()
    subprocess.run(["sh", "-c", 'cat "$@" | cat >/dev/null', "cat", *map(str, files)], check=True)
    return time.monotonic() - start


def main():
    lines = int(sys.argv[1]) if len(sys.argv) > 1 else 200_000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    exe = os.environ.get("KESTRIX") or shutil.which("kestrix")
    if not exe:
        sys.exit("kestrix is not installed")
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        data = root / "data"
        bin_dir = root / "bin"
        data.mkdir()
        bin_dir.mkdir()
        files = make_files(data, lines)
        fake_kubectl(bin_dir, data)
        env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}")
        total = lines * PODS
        size = sum(f.stat().st_size for f in files)
        print(f"{PODS} pods x {lines} lines, {size / total:.0f} bytes a line, {size / 1e6:.0f} MB")
        best_k = min(run_kestrix(exe, env, data) for _ in range(rounds))
        best_c = min(run_cat(files) for _ in range(rounds))
        rate_k, rate_c = total / best_k, total / best_c
        print(f"kestrix kube track --simple: {best_k:.3f} s, {rate_k / 1e6:.2f} M lines/s")
        print(f"cat f1..f8 | cat:            {best_c:.3f} s, {rate_c / 1e6:.2f} M lines/s")
        print(f"ratio: {100 * rate_k / rate_c:.0f}% (target >= 25%)")


if __name__ == "__main__":
    main()
