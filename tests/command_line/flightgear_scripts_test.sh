#!/bin/sh
# The FlightGear scripts' command lines, as far as they go without FlightGear: --help prints the
# usage on standard output and exits 0, a wrong command line prints it on standard error and
# exits 2, and fly-live.sh --print-fgfs prints a FlightGear command whose --data folder holds
# the project's protocol as Protocol/flightrec.xml, sending to the address and port asked for.
# Usage: flightgear_scripts_test.sh SOURCE_DIR
set -u
src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/flightgear-scripts.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL $1"
  echo "--- stdout"
  cat "$work/out"
  echo "--- stderr"
  cat "$work/err"
  failures=$((failures + 1))
}

# check NAME EXPECTED_EXIT STREAM TEXT -- SCRIPT ARGS...: the exit code, TEXT in STREAM (out or
# err), and the other stream empty.
check() {
  name=$1 want=$2 stream=$3 text=$4
  shift 5
  script=$1
  shift
  "$src/scripts/$script" "$@" >"$work/out" 2>"$work/err"
  got=$?
  other=err
  [ "$stream" = err ] && other=out
  if [ "$got" -ne "$want" ]; then
    fail "$name: exit $got, expected $want"
  elif ! grep -qF -- "$text" "$work/$stream"; then
    fail "$name: std$stream lacks: $text"
  elif [ -s "$work/$other" ]; then
    fail "$name: std$other is not empty"
  else
    echo "ok   $name"
  fi
}

check "fly-live help"             0 out "scripts/fly-live.sh --check SECONDS" -- fly-live.sh --help
check "fly-live help names --print-fgfs" 0 out "--print-fgfs [HOST:]PORT" -- fly-live.sh --help
check "fly-live -h"               0 out "scripts/fly-live.sh --check SECONDS" -- fly-live.sh -h
check "fly-live unknown option"   2 err "scripts/fly-live.sh --check SECONDS" -- fly-live.sh --fast
check "fly-live --check alone"    2 err "scripts/fly-live.sh --check SECONDS" -- fly-live.sh --check
check "record-flight help"        0 out "scripts/record-flight.sh PROFILE OUTPUT.csv" -- record-flight.sh --help
check "record-flight no arguments" 2 err "scripts/record-flight.sh PROFILE OUTPUT.csv" -- record-flight.sh
check "print-fgfs without a port" 2 err "scripts/fly-live.sh --print-fgfs" -- fly-live.sh --print-fgfs
check "print-fgfs port 0"         2 err "fly-live: the port must be 1 to 65535" -- fly-live.sh --print-fgfs 0
check "print-fgfs port 65536"     2 err "fly-live: the port must be 1 to 65535" -- fly-live.sh --print-fgfs 65536
check "print-fgfs a word as port" 2 err "fly-live: the port must be a whole number" -- fly-live.sh --print-fgfs 127.0.0.1:x
check "print-fgfs a bad host"     2 err "expected a host name or address, not 'a,b'" -- fly-live.sh --print-fgfs a,b:5500

# The printed command, taken apart as the shell would: fgfs, --data=DIR, --generic=...
for case in "5500 127.0.0.1,5500" "192.168.1.20:5501 192.168.1.20,5501"; do
  set -- $case
  "$src/scripts/fly-live.sh" --print-fgfs "$1" >"$work/out" 2>"$work/err"
  eval "set -- $(cat "$work/out") $2"
  if [ $# -ne 4 ] || [ "$1" != fgfs ]; then
    fail "print-fgfs: not one fgfs command with two options"
    continue
  fi
  data=${2#--data=}
  if [ "$data" = "$2" ] || ! cmp -s "$data/Protocol/flightrec.xml" \
    "$src/scripts/flightgear/flightrec.xml"; then
    fail "print-fgfs: $2 is not a folder with the protocol as Protocol/flightrec.xml"
  elif [ "$3" != "--generic=socket,out,18,$4,udp,flightrec" ]; then
    fail "print-fgfs: $3 does not send to $4 in the project's protocol"
  else
    echo "ok   print-fgfs $4: $(cat "$work/out")"
  fi
done

[ "$failures" -eq 0 ]
