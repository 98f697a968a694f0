#!/usr/bin/env bash
# One watch turn (decode, line diff, character diffs, render) over 20,000
# lines of about 80 characters, against GNU diff on the same two files in the
# same run. Three pairs: 1% of the lines edited; every line edited in a few
# characters (a timestamp per line); every line replaced by unrelated text.
# Then one turn over a single line of 1 MB edited in three places.
# Usage: bench/watch.sh [BUILD_DIR]   (default /tmp/kx-watch-bench; the goal
# is a turn no slower than GNU diff, ratio <= 1.0, and the 1 MB line under
# 200 ms)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-/tmp/kx-watch-bench}
py=$("$root/scripts/find-python")
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DPython3_EXECUTABLE="$py" -DKX_BUILD_BENCH=ON \
    -DKX_BUILD_MODULE=OFF -DKX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target watch_turn -j 2 >/dev/null
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

/usr/bin/python3 - "$data" <<'PY'
import random, string, sys
rng = random.Random(2024)
alphabet = string.ascii_letters + string.digits + "     .,:-_/"
def line():
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(70, 90)))
def edit(text):
    at = rng.randrange(len(text) - 8)
    return text[:at] + "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 8))) + text[at + 4:]
old = [line() for _ in range(20000)]
changed = set(rng.sample(range(20000), 200))
pairs = {
    "one-percent": [edit(t) if i in changed else t for i, t in enumerate(old)],
    "all-edited": [f"{i:05d} 12:31:{i % 60:02d} " + t[15:] for i, t in enumerate(old)],
    "all-new": [line() for _ in old],
}
old_stamped = [f"{i:05d} 12:30:{(i + 7) % 60:02d} " + t[15:] for i, t in enumerate(old)]
for name, new in pairs.items():
    base = old_stamped if name == "all-edited" else old
    open(f"{sys.argv[1]}/{name}.old", "w").write("\n".join(base) + "\n")
    open(f"{sys.argv[1]}/{name}.new", "w").write("\n".join(new) + "\n")
long = "".join(rng.choice(alphabet) for _ in range(1 << 20))
edited = long
for at in (1000, 500000, (1 << 20) - 1000):
    edited = edited[:at] + "#EDIT#" + edited[at + 6:]
open(f"{sys.argv[1]}/long-line.old", "w").write(long + "\n")
open(f"{sys.argv[1]}/long-line.new", "w").write(edited + "\n")
PY

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# The turn's median wall-clock time against the mean of GNU diff's whole
# runs (its start-up included, as a user meets it), and CPU against CPU.
for name in one-percent all-edited all-new; do
  echo "== $name"
  turn=$("$build/bench/watch_turn" "$data/$name.old" "$data/$name.new" 30)
  echo "$turn"
  hyperfine --style basic --warmup 3 --runs 30 -N -i --export-json "$data/diff.json" \
    "diff $data/$name.old $data/$name.new" >/dev/null 2>&1
  /usr/bin/python3 - "$data/diff.json" "$turn" <<'PY'
import json, re, sys
r = json.load(open(sys.argv[1]))["results"][0]
wall, cpu = map(float, re.search(r"median ([\d.]+) ms wall, ([\d.]+) ms CPU", sys.argv[2]).groups())
dwall, dcpu = r["mean"] * 1e3, (r["user"] + r["system"]) * 1e3
print(f"GNU diff: {dwall:.2f} ms wall, {dcpu:.2f} ms CPU; ratio {wall / dwall:.2f} wall, {cpu / dcpu:.2f} CPU")
PY
done
echo "== one line of 1 MB, three edits"
"$build/bench/watch_turn" "$data/long-line.old" "$data/long-line.new" 10
