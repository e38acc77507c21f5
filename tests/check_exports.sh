#!/usr/bin/env bash
# The library's dynamic symbol table holds exactly the functions the public header declares.
set -euo pipefail
header=$1
library=$2
declared=$(grep -E '^VORLANE_API ' "$header" | grep -oE '^VORLANE_API [^(]*\(' | grep -oE '[A-Za-z_][A-Za-z0-9_]*\($' | tr -d '(' | sort)
exported=$(nm -D --defined-only "$library" | awk '{ print $NF }' | grep -v -E '^(_init|_fini)$' | sort)
if [ "$declared" != "$exported" ]; then
    echo "exported symbols differ from the header's declarations:"
    diff <(echo "$declared") <(echo "$exported") || true
    exit 1
fi
count=$(echo "$exported" | wc -l)
# An optional third argument is the number of exports the library must have.
if [ $# -ge 3 ] && [ "$count" -ne "$3" ]; then
    echo "$count exports, expected $3"
    exit 1
fi
echo "$count exports, all declared in the header"
