#!/bin/sh
# Loads and plays the benchmark's dialogue story in Node: in inkjs, then in Vorlane's WebAssembly build
# through the npm package in js/, one process each, on one core.
#   bench/compare_wasm.sh [BUILD_DIR] [CORE]
# BUILD_DIR (default build-bench) is a Release build with the benchmark suite, whose
# vorlane_bench_script writes the story; inkjs 2.4.0 is installed from the npm registry into
# BUILD_DIR/ink, which nothing in the repository tracks. js/vorlane.wasm comes from `npm run build`
# in js/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-bench}" && pwd)
core=${2:-0}
scratch="$build/ink"

if [ ! -f "$here/../js/vorlane.wasm" ]; then
    echo "js/vorlane.wasm is missing: run 'npm ci && npm run build' in js/ first" >&2
    exit 2
fi
mkdir -p "$scratch"
if [ ! -f "$scratch/node_modules/inkjs/package.json" ]; then
    (cd "$scratch" && npm install --no-save --no-audit --no-fund --loglevel=error inkjs@2.4.0)
fi
"$build/bench/vorlane_bench_script" dialogue 100000 >"$build/dialogue_story.vl"

echo "== inkjs 2.4.0 (Node $(node --version)), core $core"
(cd "$scratch" && taskset -c "$core" node "$here/ink_compare.mjs" 100000)

echo "== Vorlane WebAssembly (Node $(node --version)), core $core"
taskset -c "$core" node "$here/wasm_compare.mjs" "$build/dialogue_story.vl" 5
