#!/bin/sh
# Makes the Wine prefix that the Windows build's programs run in, once: a prefix of the build's
# own (a user's Wine set-up is never touched), with "Courier New" replaced by the metric-
# compatible monospace Liberation Mono, so that readouts render in a fixed-pitch face.
# Usage: wine-prefix.sh PREFIX
set -eu
prefix=$1
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.gauges-ready" ]; then exit 0; fi

WINEPREFIX=$prefix
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /d 'Liberation Mono' /f \
  >/dev/null 2>&1
wineserver -w
touch "$prefix/.gauges-ready"
