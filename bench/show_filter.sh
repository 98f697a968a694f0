#!/usr/bin/env bash
# `kestrix show` with 3 patterns over a 20,000-line `uv pip list` listing,
# against the listing command alone, in the same run (median of 10). The
# target is a ratio under 1.5. Two measurements:
# - in process (show_filter): show::run against running the listing command,
#   both from one process, so only show's own work is compared;
# - whole programs (hyperfine): the installed `kestrix show …` against the
#   listing command, which adds the interpreter's start-up to kestrix's side.
# The fake `uv` is a compiled program printing a pre-made listing, so the
# listing's own cost is what a fast native tool would have.
# Usage: bench/show_filter.sh [BUILD_DIR]   (default /tmp/kx-show-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-/tmp/kx-show-bench}
py=$("$root/scripts/find-python")
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DPython3_EXECUTABLE="$py" -DKX_BUILD_BENCH=ON \
    -DKX_BUILD_MODULE=OFF -DKX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target show_filter -j 2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/project"
printf '[project]\nname = "bench"\n' >"$work/project/pyproject.toml"
/usr/bin/python3 - "$work/listing" <<'PY'
import random, sys
rng = random.Random(7)
words = ["requests", "yaml", "dateutil", "toolbelt", "core", "utils", "client", "storage", "auth", "http",
         "async", "json", "schema", "exporter", "plugin", "stubs", "cli", "redis", "celery", "graph"]
heads = ["python", "django", "flask", "types", "pytest", "aws", "google-cloud", "azure", "py", "sphinx"]
lines = ["Package" + " " * 33 + "Version", "-" * 39 + " " + "-" * 12]
for i in range(20000 - 2):
    name = f"{rng.choice(heads)}-{rng.choice(words)}-{i}"
    lines.append(f"{name:<39} {rng.randint(0, 9)}.{rng.randint(0, 30)}.{rng.randint(0, 99)}")
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
# The fake uv: a small C program that writes the listing, like a native tool.
cat >"$work/uv.c" <<C
#include <stdio.h>
int main(void) {
  FILE *f = fopen("$work/listing", "rb"); char buf[65536]; size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) fwrite(buf, 1, n, stdout);
  return 0;
}
C
cc -O2 -o "$work/bin/uv" "$work/uv.c"
export PATH="$work/bin:$PATH"
cd "$work/project"
"$build/bench/show_filter" 10 requests YAML dateutil >/dev/null
exe=${KESTRIX:-$(command -v kestrix || true)}
if [ -n "$exe" ]; then
  out=$(mktemp)
  hyperfine --style basic --warmup 3 --runs 10 -N --export-json "$out" \
    "uv pip list" "$exe show requests YAML dateutil" >/dev/null
  /usr/bin/python3 - "$out" <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))["results"]
base, ours = (statistics.median(x["times"]) * 1000 for x in r)
print(f"whole programs, median of 10: listing alone {base:.2f} ms, kestrix show {ours:.2f} ms, ratio {ours / base:.2f}")
PY
  rm -f "$out"
fi
