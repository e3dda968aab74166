#!/bin/sh
# Runs the Windows build's tests under Wine with one Wine server for the whole run: started
# here, before the first test, rather than by whichever test comes first (a server's start-up
# would otherwise be timed as part of that test), and ended when the tests are done.
# Usage: test-win32.sh [CTEST-ARGUMENT...]   (e.g. -R '^serve_' for the browser tests alone)
set -u
cd "$(dirname "$0")/.."
prefix=$(pwd)/build/win32/wineprefix
scripts/wine-prefix.sh "$prefix" || exit 1
WINEPREFIX=$prefix
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
wineserver -p
# The first program to run in a prefix also starts Wine's own services: do that now as well.
build/win32/wine-run cmd /c exit >/dev/null 2>&1
ctest --preset win32 "$@"
status=$?
# The server may print what it still held as it ends: not the tests' output.
wineserver -k >/dev/null 2>&1
exit $status
