#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a while.
# Usage: tests/fuzz/run.sh [SECONDS_EACH] [WORK_DIR]   (defaults: 60, /tmp/kx-fuzz)
# Crashes are left in WORK_DIR as crash-* files; the script fails if any target fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
work=${2:-/tmp/kx-fuzz}
mkdir -p "$work"

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root/src")
term="$root/src/term"
declare -A sources=(
  [input_decoder]="$term/input.cpp $term/utf8.cpp"
  [ansi]="$term/ansi.cpp $term/escape.cpp $term/sanitize.cpp $term/text.cpp $term/width.cpp $term/utf8.cpp"
)
# Seeds: the kinds of bytes each target should start from.
mkdir -p "$work/seeds/input_decoder" "$work/seeds/ansi"
printf '\x03q\x1b[1;5A\x1b[<0;12;7M\x1b[<64;1;1m\x1bOP\x1b[5~\x1b[M !!\x1b[Z\xe5\xad\x97' > "$work/seeds/input_decoder/keys"
printf '\x01\x1b\x1b[\x1bO\x1b[32;10;5M\x1b[[A\x1b[200~' > "$work/seeds/input_decoder/partial"
printf 'a\x1b[1;31mred\x1b[0m\n\x1b[38;5;208mo\x1b[48;2;1;2;3m\x1b[38:2::1:2:3m\tx' > "$work/seeds/ansi/sgr"
printf '\x1b]0;owned\x07\x1b[2J\x1b]52;c;eA==\x1b\\\x1bPq\x1b\\\x1b(B\x1bc\xc2\x9b1m\xff' > "$work/seeds/ansi/controls"

status=0
for target in input_decoder ansi; do
  exe="$work/${target}_fuzz"
  # shellcheck disable=SC2086
  clang++ "${flags[@]}" "$root/tests/fuzz/${target}_fuzz.cpp" ${sources[$target]} -lutf8proc -o "$exe"
  corpus="$work/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  if ! (cd "$work" && "$exe" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
        "$corpus" "$work/seeds/$target" 2>&1 | tail -n 12); then
    status=1
  fi
done
exit $status
