#!/usr/bin/env python3
"""`kube kmg` over 100 pods whose description takes 0.5 s each: the wall time
of the whole command with its display on a pseudo-terminal. The descriptions
run at the same time, so the target is under 2 s (one after another they
would take 50 s).

The installed kestrix (first on PATH, or $KESTRIX) runs against a lean fake
kubectl (dash, no files) so the fake's own start-up weighs little.
Usage: bench/kube_kmg.py [PODS] [ROUNDS]   (defaults 100, 3)
"""

import os
import pty
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def main():
    pods = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    exe = os.environ.get("KESTRIX") or shutil.which("kestrix")
    if not exe:
        sys.exit("kestrix is not installed")
    with tempfile.TemporaryDirectory() as tmp:
        bin_dir = Path(tmp)
        names = " ".join(f"api-{i:03}" for i in range(pods))
        kubectl = bin_dir / "kubectl"
        kubectl.write_text("#!/bin/sh\n"
                           'if [ "$1" = get ]; then\n'
                           f"  printf 'ns %s\\n' {names}\n"
                           'else sleep 0.5; echo "    Image: repo/$3:1"; fi\n')
        kubectl.chmod(0o755)
        env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", TERM="xterm-256color")
        times = []
        for _ in range(rounds):
            master, slave = pty.openpty()
            start = time.monotonic()
            proc = subprocess.Popen([exe, "kube", "kmg", "api"], env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=slave)
            os.close(slave)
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
            times.append(time.monotonic() - start)
            os.close(master)
            if proc.returncode != 0 or seen.count(b"repo/api-") < pods:
                sys.exit(f"kmg failed: status {proc.returncode}")
        print(f"kmg over {pods} pods, 0.5 s per description: best {min(times):.2f} s, "
              f"median {sorted(times)[len(times) // 2]:.2f} s (target < 2 s)")


if __name__ == "__main__":
    main()
