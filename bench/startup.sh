#!/usr/bin/env bash
# Start-up cost of the installed `kestrix version` against a bare interpreter
# start, measured in the same run: the difference is what kestrix adds.
# Usage: bench/startup.sh [RUNS]   (default 40 each; the target is a median
# difference under 1 ms). KESTRIX and PYTHON choose other programs to compare,
# e.g. a venv's bin/kestrix against the same venv's bin/python.
#
# The runs are taken in rounds of 10 that alternate between the two commands,
# so a change in the machine's load during the run weighs on both alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-40}
py=${PYTHON:-$("$root/scripts/find-python")}
exe=${KESTRIX:-$(command -v kestrix)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
rounds=$(( (runs + 9) / 10 ))
for ((i = 0; i < rounds; i++)); do
  hyperfine --style none --warmup 3 --runs 10 -N --export-json "$dir/$i.json" \
    "$py -c pass" "$exe version" >/dev/null 2>&1
done
/usr/bin/python3 - "$dir"/*.json <<'PY'
import json, statistics, sys
times = {}
for path in sys.argv[1:]:
    for r in json.load(open(path))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
medians = {cmd: statistics.median(t) * 1000 for cmd, t in times.items()}
base, ours = list(medians.values())
for cmd, ms in medians.items():
    print(f"{cmd}: median {ms:.2f} ms of {len(times[cmd])} runs")
print(f"difference: {ours - base:.2f} ms (target < 1 ms)")
PY
