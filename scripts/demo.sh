#!/bin/sh
# Runs the demo flight through the real modules of the Windows build, under Wine, and leaves
# what it produced in demo-out/.
set -eu
cd "$(dirname "$0")/.."
rm -rf demo-out
mkdir -p demo-out
run() { build/win32/wine-run build/win32/gaugehost.exe "$@"; }
run --modules build/win32 --out demo-out --progress scenarios/demo.scn >demo-out/dumps.txt
run chart demo-out/data_log.txt demo-out/data_log-chart.png
cat demo-out/dumps.txt
echo "demo: snapshots, dumps.txt, data_log.txt and its chart are in demo-out/"
