#!/bin/sh
# The workbench's figures in both builds, each beside its aim (tests/browser/workbench.bench.mjs):
# gaugehost serve of the optimised native build (build/optimised, the one users run; or the build
# folder WORKBENCH_NATIVE_BUILD names, such as build/native for the sanitizer build) and of the
# Windows build under Wine, in Debian's chromium. Each build's run takes about six minutes, most of it the replay
# whose memory is sampled (WORKBENCH_REPLAY_SECONDS, default 300).
# Usage: bench-workbench.sh [native] [win32]   (both by default; the builds must be built)
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
builds=${*:-native win32}
status=0
for build in $builds; do
  case $build in
    native)
      folder=$root/${WORKBENCH_NATIVE_BUILD:-build/optimised}
      exe=$folder/gaugehost
      runner=""
      ;;
    win32)
      folder=$root/build/win32
      exe=$folder/gaugehost.exe
      runner=$folder/wine-run
      WINEPREFIX=$folder/wineprefix
      WINEDEBUG=-all
      export WINEPREFIX WINEDEBUG
      scripts/wine-prefix.sh "$WINEPREFIX" || exit 1
      # One Wine server for the run, started before the host so that its start is not timed.
      wineserver -p
      "$runner" cmd /c exit >/dev/null 2>&1
      ;;
    *) echo "bench-workbench: no build $build (native or win32)" >&2; exit 2 ;;
  esac
  echo
  echo "== The workbench, $build build: $($runner "$exe" --version | sed -n 's/^build: //p' | tr -d '\r')"
  work=$folder/workbench-bench
  mkdir -p "$work"
  GAUGEHOST_EXE=$exe GAUGEHOST_RUNNER=$runner GAUGEHOST_MODULES=$folder GAUGEHOST_BUILD=$build \
    GAUGEHOST_WORK=$work GAUGEHOST_NODE_MODULES=$root/build/node/browser \
    node tests/browser/workbench.bench.mjs || status=1
  if [ "$build" = win32 ]; then wineserver -k 2>/dev/null; fi
done
exit $status
