#!/bin/bash
# Runs a command several times in a row on a machine kept busy, to see whether its tests hold
# when every core is taken: a developer's tool, not part of make test.
#
# Usage: scripts/under-load.sh [-n RUNS] [-l cpu|compile] [-j LOADERS] [COMMAND...]
#   -n RUNS     how many runs in a row (10)
#   -l cpu      the load: LOADERS shell loops that only spin (the default);
#   -l compile  LOADERS loops that compile a C++ file with -O2 again and again, as a build
#               beside the tests does (a few hundred MB of memory each)
#   -j LOADERS  how many (nproc: one a core)
#   COMMAND     what each run runs, in this folder: e.g. ctest --preset native -R '^serve_';
#               without one, make test in a fresh clone of this repository's HEAD (removed after
#               a run that passed), the case where the builds compile beside the tests
#
# Each run's output goes to a log of its own in a folder it names; it prints one line a run
# (passed or FAILED, its time and the load average as it ended, and the log's name) and at the
# end "K of N passed". Exits 0 only if every run passed. The load is stopped whatever happens:
# at the end, on a failure of the script, and on Ctrl-C.
set -u
cd "$(dirname "$0")/.."
runs=10
kind=cpu
loaders=$(nproc)
while getopts n:l:j: option; do
  case $option in
    n) runs=$OPTARG ;;
    l) kind=$OPTARG ;;
    j) loaders=$OPTARG ;;
    *) sed -n '2,/^set -u/s/^# \{0,1\}//p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
case $kind in cpu | compile) ;; *) echo "under-load: -l cpu or -l compile" >&2; exit 2 ;; esac

logs=$(mktemp -d "${TMPDIR:-/tmp}/under-load.XXXXXX")
repo=$(pwd)
load_pids=()

run_pid=

# Each loader, and each run, is a job of its own (set -m), so that its process group, a
# compiler or a test it started included, can be ended by the group's id.
stop_all() {
  [ -n "$run_pid" ] && kill -- "-$run_pid" 2>/dev/null
  for pid in "${load_pids[@]}"; do kill -- "-$pid" 2>/dev/null; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null; done
  load_pids=()
}
trap stop_all EXIT
trap 'exit 130' INT TERM

start_load() {
  local source=$logs/busy.cpp
  printf '%s\n' '#include <map>' '#include <regex>' '#include <string>' '#include <vector>' \
    'int main(int argc, char** argv) {' '  std::map<std::string, std::vector<std::regex>> m;' \
    '  m[argv[0]].emplace_back("(a|b)*c[0-9]+");' '  return static_cast<int>(m.size()) + argc;' \
    '}' >"$source"
  set -m
  for ((i = 0; i < loaders; ++i)); do
    if [ "$kind" = cpu ]; then
      sh -c 'while :; do :; done' &
    else
      sh -c 'while :; do c++ -O2 -c -o "$2" "$1" || exit 1; done' sh "$source" "$logs/busy$i.o" &
    fi
    load_pids+=($!)
  done
  set +m
}

# One run: the command given, or make test in a fresh clone; its status.
run_once() {
  if [ $# -gt 0 ]; then
    "$@"
    return
  fi
  local clone status
  clone=$(mktemp -d "${TMPDIR:-/tmp}/under-load-clone.XXXXXX")
  git clone -q "$repo" "$clone" && (cd "$clone" && make test)
  status=$?
  # A failed run's clone is kept for what its tests left (a fuzzer's input, a test's folder).
  if [ $status -eq 0 ]; then rm -rf "$clone"; else echo "under-load: the clone is kept in $clone"; fi
  return $status
}

start_load
echo "under-load: $loaders $kind loaders; $runs runs of: ${*:-make test in a fresh clone}; logs in $logs"
passed=0
for ((run = 1; run <= runs; ++run)); do
  began=$SECONDS
  # In the background, so that a signal to this script is taken at once, not after the run.
  set -m
  run_once "$@" >"$logs/run$run.log" 2>&1 &
  run_pid=$!
  set +m
  wait "$run_pid"
  status=$?
  run_pid=
  [ $status -eq 0 ] && passed=$((passed + 1))
  printf 'run %d: %s in %d s, load average %s; %s\n' "$run" \
    "$([ $status -eq 0 ] && echo passed || echo "FAILED ($status)")" $((SECONDS - began)) \
    "$(cut -d' ' -f1-3 /proc/loadavg)" "$logs/run$run.log"
done
echo "under-load: $passed of $runs passed"
[ $passed -eq "$runs" ]
