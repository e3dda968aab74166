#!/bin/sh
# The cost of one update of each gauge: wall time beside a formatting-only baseline (Google
# Benchmark), then instructions per update counted by callgrind, which do not depend on how
# busy the machine is.
# Each gauge's instructions per update are printed as a ratio beside the goal: at most half the
# baseline's.
# Usage: bench.sh BUILD_FOLDER
set -eu
build=$1
goal=0.50
echo "== Time per update (median of 10 repetitions, interleaved)"
"$build/gauges_bench" --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 2>/dev/null

echo
echo "== Instructions per update (callgrind, 1000 updates each)"
out=$(mktemp -d)
updates=1000
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/cg.%p" \
  "$build/gauges_bench" --instructions $updates >/dev/null 2>"$out/valgrind.log" || {
  cat "$out/valgrind.log"
  exit 1
}
# One dump per measured loop: "update NAME" and "baseline NAME", in that order.
for f in $(ls "$out"/cg.*.* | awk -F. '{ print $NF, $0 }' | sort -n | cut -d' ' -f2); do
  trigger=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  total=$(sed -n 's/^totals: //p' "$f")
  echo "$trigger $total"
done | awk -v n=$updates -v goal=$goal '
  $1 == "update" { order[++count] = $2; update[$2] = $3 / n }
  $1 == "baseline" { baseline[$2] = $3 / n }
  END {
    printf "%-12s %14s %14s %8s %8s\n", "gauge", "update instr", "baseline instr", "ratio", "goal"
    for (i = 1; i <= count; i++) {
      g = order[i]
      ratio = update[g] / baseline[g]
      printf "%-12s %14.0f %14.0f %7.2fx %7.2fx %s\n", g, update[g], baseline[g], ratio, goal,
             ratio <= goal ? "met" : "missed"
    }
  }'
rm -rf "$out"
