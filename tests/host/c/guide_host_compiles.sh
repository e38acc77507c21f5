#!/usr/bin/env bash
# Compiles the console host of the embedding guide's host loop (its one C block) against the public
# header, so that the program the guide shows is one that builds.
#     guide_host_compiles.sh GUIDE INCLUDE_DIR C_COMPILER
set -euo pipefail
guide=$1
include=$2
compiler=$3
program=$(mktemp --suffix=.c)
trap 'rm -f "$program"' EXIT
awk '/^## 4\./ { section = 1 } /^## 5\./ { section = 0 }
     section && /^```c$/ { inside = 1; next }
     inside && /^```$/ { inside = 0; section = 0 }
     inside { print }' "$guide" >"$program"
if [ ! -s "$program" ]; then
    echo "no C block in section 4 of $guide"
    exit 1
fi
"$compiler" -std=c99 -Wall -Wextra -Werror -fsyntax-only -I "$include" "$program"
