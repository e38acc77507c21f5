#!/bin/sh
# The load of the 10 MB story in a fresh process, this build beside another revision's library, the
# two run in turn on one core: the best and the median of RUNS loads each, whole and by phase.
#   bench/compare_load.sh REVISION [BUILD_DIR] [RUNS] [CORE]
# BUILD_DIR (default build-bench) is a Release build with the benchmark suite. REVISION's library is
# built in BUILD_DIR/compare-REVISION from a checkout of that revision, which nothing tracks.
set -eu
revision=$1
build=$(cd "${2:-build-bench}" && pwd)
runs=${3:-15}
core=${4:-0}
here=$(cd "$(dirname "$0")/.." && pwd)
other="$build/compare-$revision"

if [ ! -f "$other/build/libvorlane.so" ]; then
    rm -rf "$other"
    mkdir -p "$other"
    git -C "$here" archive "$revision" | tar -x -C "$other"
    cmake -S "$other" -B "$other/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=OFF \
        -DVORLANE_BENCH=OFF >/dev/null
    cmake --build "$other/build" --target libvorlane.so >/dev/null
fi
"$build/bench/vorlane_bench_script" dialogue 100000 >"$build/dialogue_story.vl"

figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
run=0
while [ "$run" -lt "$runs" ]; do
    printf 'this %s\n' "$(taskset -c "$core" "$build/bench/vorlane_fresh_load" "$build/dialogue_story.vl")" >>"$figures"
    printf '%s %s\n' "$revision" "$(LD_LIBRARY_PATH="$other/build" taskset -c "$core" \
        "$build/bench/vorlane_fresh_load" "$build/dialogue_story.vl")" >>"$figures"
    run=$((run + 1))
done
echo "load of the 10 MB story in a fresh process, ms, $runs runs each on core $core"
for side in this "$revision"; do
    grep "^$side " "$figures" | sort -k2,2n | awk -v side="$side" '
        { total[NR] = $2; if (NR == 1 || $3 < lex) lex = $3; if (NR == 1 || $4 < parse) parse = $4;
          if (NR == 1 || $5 < create) create = $5 }
        END { printf "%-12s best %6.2f  median %6.2f  (best phases: lex %.2f, parse %.2f, create and bind %.2f)\n",
              side, total[1], total[int((NR + 1) / 2)], lex, parse, create }'
done
