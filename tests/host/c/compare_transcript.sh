#!/usr/bin/env bash
# Runs COMMAND... and compares its standard output with the file EXPECTED, byte for byte.
#     compare_transcript.sh EXPECTED COMMAND...
set -uo pipefail
expected=$1
shift
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
"$@" >"$actual"
status=$?
if [ "$status" -ne 0 ]; then
    echo "exit status $status"
    cat -v "$actual"
    exit 1
fi
if ! cmp -s "$expected" "$actual"; then
    echo "the transcript differs from $expected (ESC shown as ^[, CR as ^M):"
    diff <(cat -v "$expected") <(cat -v "$actual")
    exit 1
fi
