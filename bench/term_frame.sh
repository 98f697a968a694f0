#!/usr/bin/env bash
# Time of one frame of four full log panes (5000 lines each) at 240x60:
# visible rows joined, converted from ANSI, drawn and diffed. The target is
# under 2 ms per frame.
# Usage: bench/term_frame.sh [BUILD_DIR]   (default /tmp/kx-term-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-/tmp/kx-term-bench}
py=$("$root/scripts/find-python")
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DPython3_EXECUTABLE="$py" -DKX_BUILD_MODULE=OFF \
    -DKX_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target kx_term -j 2 >/dev/null
g++ -std=c++23 -O2 -DNDEBUG -I"$root/src" "$root/bench/term_frame.cpp" \
  "$build/libkx_term.a" "$build/libkx_platform.a" -lbenchmark -lfmt -lutf8proc -lpthread \
  -o "$build/term_frame"
"$build/term_frame" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
