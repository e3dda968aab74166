#!/bin/sh
# Fuzzes the given targets (all ten by default) one after the other, each for SECONDS on every
# core (or on FUZZ_CORES of them) (one libFuzzer process per core, sharing a working corpus grown from the seeds and the
# kept corpus), and prints the executions per second of each; for the gauges also the host
# actions per second. Fails if a target finds an input that breaks it (the input is left in the
# working folder).
# Usage: fuzz.sh BUILD_FOLDER WORK_FOLDER SECONDS SEEDS_ROOT CORPUS_ROOT [TARGET...]
set -eu
build=$(cd "$1" && pwd)
work_root=$2
seconds=$3
seeds=$(cd "$4" && pwd)
corpus=$(cd "$5" && pwd)
shift 5
targets=${*:-gauges script track log bitmap live panel send provenance transport}
cores=${FUZZ_CORES:-$(nproc 2>/dev/null || echo 1)}
mkdir -p "$work_root"
work_root=$(cd "$work_root" && pwd)

for target in $targets; do
  work=$work_root/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  status=0
  # libFuzzer writes each process's log to fuzz-<job>.log in the current folder.
  (cd "$work" && "$build/${target}_fuzz" -jobs="$cores" -workers="$cores" \
    -max_total_time="$seconds" -max_len=32768 -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "$seeds/$target" "$corpus/$target" >"$work/run.txt" 2>&1) || status=$?
  executions=$(cat "$work"/fuzz-*.log 2>/dev/null |
    sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
  line="fuzz: $target: $executions executions in ${seconds} s on $cores cores, $((executions / (seconds > 0 ? seconds : 1))) a second"
  if [ "$target" = gauges ]; then
    actions=$(cat "$work"/fuzz-*.log 2>/dev/null |
      sed -n 's/^fuzz: \([0-9]*\) actions.*/\1/p' | awk '{s += $1} END {print s + 0}')
    line="$line; $actions host actions, $((actions / (seconds > 0 ? seconds : 1))) a second"
  fi
  echo "$line"
  if [ "$status" -ne 0 ] || ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
    for log in "$work"/fuzz-*.log; do tail -n 40 "$log"; done
    echo "fuzz: $target found an input that breaks it; see $work"
    exit 1
  fi
done
