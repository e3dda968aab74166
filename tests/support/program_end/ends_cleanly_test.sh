#!/bin/sh
# Runs a test program RUNS times, AT_ONCE copies side by side (threads of one copy start late
# while the others keep the processors busy); each run must end with the status of its tests, 0.
# Prints the first failed run's output and how many runs failed.
# Usage: ends_cleanly_test.sh RUNS AT_ONCE COMMAND...
set -u
runs=$1
at_once=$2
shift 2
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
i=0
while [ "$i" -lt "$runs" ]; do
  batch=0
  while [ "$batch" -lt "$at_once" ] && [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    batch=$((batch + 1))
    ("$@" >"$results/$i.out" 2>&1 </dev/null; echo $? >"$results/$i.status") &
  done
  wait
done
failed=0
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  status=$(cat "$results/$i.status")
  [ "$status" -eq 0 ] && continue
  failed=$((failed + 1))
  [ "$failed" -eq 1 ] && printf 'run %d ended with status %d:\n%s\n' "$i" "$status" "$(cat "$results/$i.out")"
done
echo "$failed of $runs runs did not end with status 0"
[ "$failed" -eq 0 ]
