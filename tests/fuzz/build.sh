#!/bin/sh
# Builds the command-line fuzz target into $1 (default /tmp/kx-fuzz) with
# clang's libFuzzer and the address and undefined-behaviour sanitizers.
#
# Only the parser, the grammar and the terminal sanitiser the parser quotes
# words through are compiled: they are plain C++20, while
# the rest of the code needs std::expected, which this machine's clang cannot
# compile against libstdc++ 12.
#
# Run:  $out/fuzz_cli -dict=tests/fuzz/cli.dict -max_len=256 -max_total_time=60 CORPUS_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../src" && pwd)
out=${1:-/tmp/kx-fuzz}
mkdir -p "$out"
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src" \
    "$here/fuzz_cli.cpp" \
    "$src/cli/parser.cpp" "$src/cli/help.cpp" "$src/cli/number.cpp" "$src/cli/styled.cpp" "$src/cli/grammar.cpp" \
    "$src/term/sanitize.cpp" "$src/term/escape.cpp" "$src/term/utf8.cpp" "$src/utils/display_width.cpp" "$src/term/width.cpp" -lutf8proc \
    -o "$out/fuzz_cli"
echo "$out/fuzz_cli"
