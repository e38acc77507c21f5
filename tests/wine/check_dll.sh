#!/usr/bin/env bash
# vorlane.dll exports exactly the functions the public header declares, by their plain names, and
# imports only from DLLs that every Windows has, so a game can ship it alone.
set -euo pipefail
header=$1
library=$2
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
declared=$(grep -E '^VORLANE_API ' "$header" | grep -oE '^VORLANE_API [^(]*\(' | grep -oE '[A-Za-z_][A-Za-z0-9_]*\($' | tr -d '(' | sort)
dump=$("$objdump" -p "$library")
# The export table lists "[ordinal] name" rows under "[Ordinal/Name Pointer] Table".
exported=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -oE '^\s*\[ *[0-9]+\] [^ ]+$' | awk '{ print $NF }' | sort)
if [ "$declared" != "$exported" ]; then
    echo "exported symbols differ from the header's declarations:"
    diff <(echo "$declared") <(echo "$exported") || true
    exit 1
fi
count=$(echo "$exported" | wc -l)
if [ $# -ge 3 ] && [ "$count" -ne "$3" ]; then
    echo "$count exports, expected $3"
    exit 1
fi
# Windows' own DLLs; the C runtime msvcrt.dll is one of them. No libstdc++, libgcc or winpthread DLL.
imported=$(echo "$dump" | grep -E '^\s*DLL Name:' | awk '{ print tolower($NF) }' | sort -u)
system='^(kernel32|user32|advapi32|msvcrt|ucrtbase|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
foreign=$(echo "$imported" | grep -vE "$system" || true)
if [ -n "$foreign" ]; then
    echo "imports from DLLs that are not part of Windows:"
    echo "$foreign"
    exit 1
fi
echo "$count exports, all declared in the header; imports only $(echo $imported)"
