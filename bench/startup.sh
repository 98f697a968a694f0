#!/usr/bin/env bash
# Start-up cost of the installed `kestrix version` against a bare interpreter
# start, measured in the same run: the difference is what kestrix adds.
# Usage: bench/startup.sh [RUNS]   (default 40; the target is a median
# difference under 5 ms)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-40}
py=$("$root/scripts/find-python")
exe=${KESTRIX:-$(command -v kestrix)}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
hyperfine --style basic --warmup 5 --runs "$runs" -N --export-json "$out" \
  "$py -c pass" "$exe version" >/dev/null
/usr/bin/python3 - "$out" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
medians = {r["command"]: statistics.median(r["times"]) * 1000 for r in results}
base, ours = list(medians.values())
for cmd, ms in medians.items():
    print(f"{cmd}: median {ms:.2f} ms")
print(f"difference: {ours - base:.2f} ms (target < 5 ms)")
PY
