#!/usr/bin/env bash
# CPU use of the progress display: 200 animated lines for 5 s on a
# pseudo-terminal; the target is under 5% of one core.
# Usage: bench/progress_cpu.sh [BUILD_DIR] [LINES] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
cmake -S "$root" -B "$build" -G Ninja -DKX_BUILD_BENCH=ON -DKX_BUILD_MODULE=OFF -DKX_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target progress_cpu -j "${KESTRIX_JOBS:-2}" >/dev/null
"$build/bench/progress_cpu" "${2:-200}" "${3:-5}"
