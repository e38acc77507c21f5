#!/bin/sh
# Runs a Windows program under wine: `run.sh PREFIX [PROGRAM ARGUMENTS...]`. The wine prefix PREFIX (a
# folder of the build tree) is made on first use, without a display or questions.
set -eu
prefix=$1
shift
WINEPREFIX=$prefix
WINEDEBUG=-all
# No browser or .NET runtime is wanted, and none is asked for.
WINEDLLOVERRIDES="mscoree,mshtml="
# wine wants a home folder; CI may give none.
HOME=${HOME:-$prefix}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES HOME
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null 2>&1 && wine=$(command -v wine64)
wineserver=$(dirname "$wine")/wineserver

mkdir -p "$prefix"
# One at a time: tests started side by side wait here for the prefix and the server.
(
    flock 9
    if [ ! -f "$prefix/.made" ]; then
        "$wine" wineboot -i </dev/null >"$prefix/wineboot.log" 2>&1 9>&-
        touch "$prefix/.made"
    fi
    # One wine server, with its services, serves a whole test run: it stays 30 seconds after its last
    # program. Started here with no output of the caller's open (CTest reads a test's output to its
    # end, and the services would hold it).
    if [ $# -gt 0 ] && "$wineserver" -p30 </dev/null >/dev/null 2>&1 9>&-; then
        "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$prefix.lock"
# With no program, only the prefix is made (the build does that, so no test waits for it).
[ $# -eq 0 ] && exit 0
exec "$wine" "$@"
