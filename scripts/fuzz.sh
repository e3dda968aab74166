#!/bin/sh
# Runs the fuzzer for a bounded time on a fresh working corpus grown from the given ones, and
# fails if it finds an input that breaks a gauge (the input is left in the working folder).
# Usage: fuzz.sh FUZZER WORK_FOLDER SECONDS CORPUS...
set -eu
fuzzer=$1
work=$2
seconds=$3
shift 3
rm -rf "$work"
mkdir -p "$work/corpus"
"$fuzzer" -max_total_time="$seconds" -max_len=32768 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$@" 2>"$work/log.txt" || {
  tail -n 40 "$work/log.txt"
  exit 1
}
grep -E "^(stat::number_of_executed_units|fuzz: )" "$work/log.txt" || true
