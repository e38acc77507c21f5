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
echo "$(echo "$exported" | wc -l) exports, all declared in the header"
