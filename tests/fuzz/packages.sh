#!/usr/bin/env bash
# Builds the package-tooling fuzz target (listing readers, fuzzy matcher,
# show filter) with clang's libFuzzer and the address and undefined-behaviour
# sanitizers, and runs it for a while.
# Usage: tests/fuzz/packages.sh [SECONDS] [WORK_DIR]   (defaults: 60, /tmp/kx-fuzz-packages)
# Crashes are left in WORK_DIR as crash-* files; the script fails if the target fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
work=${2:-/tmp/kx-fuzz-packages}
src="$root/src"
mkdir -p "$work/corpus" "$work/seeds"
# Seeds: one per mode (first byte 0, 1, 2), in the tools' own formats.
printf '\x00Package Version\n------- -------\nrequests 2.31.0\n├── alpha v0.1.0 (/w/a)\n└── kestrix v0.8.8\n\x1b[2m|--\x1b[0m beta v1.0.0\n name\t: x\n version : 1.0\nVersion: 2\n' > "$work/seeds/listing"
printf '\x01reqtb\x00requests-toolbelt' > "$work/seeds/matcher"
printf '\x02\xe2\x84\xaaelvin 1.0\r\nmis\xc5\xbfion 2\nplain 3\x00kelvin\x00MISSION\x00n 2' > "$work/seeds/filter"
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" "$root/tests/fuzz/packages_fuzz.cpp" \
  "$src/term/utf8.cpp" "$src/term/escape.cpp" "$src/term/sanitize.cpp" "$src/utils/lines.cpp" "$src/utils/listing_parse.cpp" "$src/utils/fuzzy.cpp" "$src/commands/show/line_filter.cpp" "$src/commands/show/ascii_search.cpp" \
  -lre2 -lutf8proc -o "$work/packages_fuzz"
cd "$work"
./packages_fuzz -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 corpus seeds 2>&1 | tail -n 12
