#!/bin/bash
# Builds and tests the four builds side by side: each has a build folder of its own, so nothing
# they write is shared. Each part's output (its build, then its tests) goes to a file and is
# printed whole when the part ends, so that the console reads part by part, never interleaved
# line by line. Ends with one line of the tests passed and failed over all parts; fails if any
# part failed.
# Usage: test-all.sh [PART...]   (parts: native win32 bench fuzz; all four by default)
set -u
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then parts=("$@"); else parts=(native win32 bench fuzz); fi
logs=build/test-logs
mkdir -p "$logs"

# Builds and tests one part; its last line says how long each took. The native part (the
# sanitizer build, the longest to compile) sets the pace of the whole run, and the Windows part
# (a shorter build, the longest tests) nearly does: the fuzz and bench builds, which end well
# before them, compile at a low priority, and the Windows build at one between, so that the
# native build gets the cores first. Every part's tests run at the normal priority, since some
# of them keep time.
run_part() {
  local part=$1 began=$SECONDS built status priority=0
  case $part in fuzz | bench) priority=10 ;; win32) priority=4 ;; esac
  cmake --preset "$part" >/dev/null && nice -n "$priority" cmake --build --preset "$part"
  status=$?
  built=$((SECONDS - began))
  if [ $status -eq 0 ]; then
    if [ "$part" = win32 ]; then scripts/test-win32.sh; else ctest --preset "$part"; fi
    status=$?
  fi
  echo "$part: built in $built s, tested in $((SECONDS - began - built)) s"
  return $status
}

start=$(date +%s)
declare -A pid_part
for part in "${parts[@]}"; do
  rm -f "$logs/$part.log"
  run_part "$part" >"$logs/$part.log" 2>&1 &
  pid_part[$!]=$part
done

failed_parts=()
passed=0
failed=0
while [ ${#pid_part[@]} -gt 0 ]; do
  wait -n -p done_pid "${!pid_part[@]}"
  status=$?
  part=${pid_part[$done_pid]}
  unset "pid_part[$done_pid]"
  echo "==== $part: $([ $status -eq 0 ] && echo passed || echo FAILED) after $(($(date +%s) - start)) s"
  cat "$logs/$part.log"
  echo
  [ $status -eq 0 ] || failed_parts+=("$part")
  # ctest's summary: "100% tests passed, 0 tests failed out of 125".
  summary=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' \
    "$logs/$part.log" | tail -n 1)
  if [ -n "$summary" ]; then
    read -r part_failed part_total <<<"$summary"
    passed=$((passed + part_total - part_failed))
    failed=$((failed + part_failed))
  fi
done

echo "test: ${#parts[@]} parts in $(($(date +%s) - start)) s${failed_parts:+; failed: ${failed_parts[*]}}"
echo "test: $passed passed, $failed failed"
[ ${#failed_parts[@]} -eq 0 ]
