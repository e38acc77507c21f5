#!/bin/sh
# Plays the benchmark's dialogue shape in inkjs and in Vorlane, one after the other, on one core.
#   bench/compare_ink.sh [BUILD_DIR] [CORE]
# BUILD_DIR (default build-bench) is a Release build with the benchmark suite; inkjs 2.4.0 is
# installed from the npm registry into BUILD_DIR/ink, which nothing in the repository tracks.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-bench}" && pwd)
core=${2:-0}
scratch="$build/ink"

mkdir -p "$scratch"
if [ ! -f "$scratch/node_modules/inkjs/package.json" ]; then
    (cd "$scratch" && npm install --no-save --no-audit --no-fund --loglevel=error inkjs@2.4.0)
fi

echo "== inkjs 2.4.0 (Node $(node --version)), core $core"
(cd "$scratch" && taskset -c "$core" node "$here/ink_compare.mjs" 100000)

echo "== Vorlane, core $core"
taskset -c "$core" "$build/bench/vorlane_bench" \
    --benchmark_filter='BM_(lex_parse|load|play)_dialogue'
