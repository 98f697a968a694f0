#!/usr/bin/env bash
# Time of one tracker frame with four full panes (5000 lines each): the
# tracker's render into the screen buffer plus the diff against the previous
# frame. The target is under 2 ms per frame.
# Usage: bench/tracker_frame.sh [BUILD_DIR]   (default /tmp/kx-tracker-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-/tmp/kx-tracker-bench}
py=$("$root/scripts/find-python")
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DPython3_EXECUTABLE="$py" -DKX_BUILD_MODULE=OFF \
    -DKX_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target kx_cmd_kube -j 2 >/dev/null
g++ -std=c++23 -O2 -DNDEBUG -I"$root/src" "$root/bench/tracker_frame.cpp" \
  "$build/libkx_cmd_kube.a" "$build/libkx_cli.a" "$build/libkx_utils.a" "$build/libkx_term.a" \
  "$build/libkx_platform.a" -lbenchmark -lre2 -lfmt -lutf8proc -lpthread -o "$build/tracker_frame"
"$build/tracker_frame" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
