#!/usr/bin/env bash
# fuzzy_match over 20,000 package names with a 6-character pattern (Google
# Benchmark, median of 10 repetitions). The target is under 10 ms per call.
# Usage: bench/fuzzy_match.sh [BUILD_DIR]   (default /tmp/kx-fuzzy-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-/tmp/kx-fuzzy-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DKX_BUILD_BENCH=ON -DKX_BUILD_MODULE=OFF -DKX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target fuzzy_match_bench -j 2 >/dev/null
"$build/bench/fuzzy_match_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
  --benchmark_filter='.*' 2>/dev/null | grep -E "median|Benchmark"
