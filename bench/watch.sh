#!/usr/bin/env bash
# One watch turn (decode, line diff, character diffs, render) over 20,000
# lines of about 80 characters, against GNU diff on the same two files in the
# same run. Three pairs: 1% of the lines edited; every line edited in a few
# characters (a timestamp per line); every line replaced by unrelated text.
# Usage: bench/watch.sh [BUILD_DIR]   (default /tmp/kx-watch-bench; the target
# is a median under 20 ms per turn)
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
PY

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for name in one-percent all-edited all-new; do
  echo "== $name"
  "$build/bench/watch_turn" "$data/$name.old" "$data/$name.new" 30
  hyperfine --style basic --warmup 3 --runs 30 -N -i "diff $data/$name.old $data/$name.new" 2>/dev/null |
    grep -E "Time \(mean" | sed 's/^ */GNU diff: /'
done
