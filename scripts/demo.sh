#!/bin/sh
# Runs the demo flight through the real modules of the Windows build, under Wine, and leaves
# what it produced in demo-out/.
set -eu
cd "$(dirname "$0")/.."
rm -rf demo-out
mkdir -p demo-out
build/win32/wine-run build/win32/gaugehost.exe --modules build/win32 --out demo-out --progress \
  scenarios/demo.scn | tee demo-out/dumps.txt
echo "demo: output in demo-out/"
