#!/bin/sh
# Runs the demo flights through the real modules of the Windows build, under Wine, and leaves
# what they produced in demo-out/: the real flight of scenarios/demo.scn, with the chart of its
# data log and the flight model under it, then the hand-written flight of
# scenarios/demo-ramps.scn in demo-out/ramps/.
set -eu
cd "$(dirname "$0")/.."
rm -rf demo-out
mkdir -p demo-out/ramps
run() { build/win32/wine-run build/win32/gaugehost.exe "$@"; }
run --modules build/win32 --out demo-out --progress scenarios/demo.scn >demo-out/dumps.txt
run chart demo-out/data_log.txt demo-out/data_log-chart.png \
  --truth scenarios/flights/c172p-maneuvers.csv
run --modules build/win32 --out demo-out/ramps scenarios/demo-ramps.scn >demo-out/ramps/dumps.txt
run chart demo-out/ramps/data_log.txt demo-out/ramps/data_log-chart.png
cat demo-out/dumps.txt
echo "demo: snapshots, dumps.txt, data_log.txt and its chart are in demo-out/ (the hand-written flight's in demo-out/ramps/)"
