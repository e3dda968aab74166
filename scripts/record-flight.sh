#!/usr/bin/env bash
# Records a real flight of FlightGear's JSBSim Cessna 172P for replay without FlightGear.
#
#   scripts/record-flight.sh PROFILE OUTPUT.csv
#   scripts/record-flight.sh --help
#
# PROFILE is the name of a file in scripts/flightgear/profiles/ without its .json (for example
# `maneuvers`, `cross-country`, `reversals`) or the path of a profile file. The script
#   1. installs what it needs once (Debian packages flightgear, xvfb, dbus, python3, through
#      apt-get, with sudo when not run as root);
#   2. starts FlightGear under a private Xvfb display and D-Bus session, with everything that
#      costs frame rate turned off, a fresh FG_HOME (so no saved state from an earlier run) and
#      our output protocol (scripts/flightgear/flightrec.xml) found through --data;
#   3. flies the profile with scripts/flightgear/fly.py over the telnet property server;
#   4. writes OUTPUT.csv (header of property paths, then one row per sample, about 18 a second,
#      from the start of the profile to its end) and OUTPUT.provenance.md beside it.
# Running it again overwrites both. FlightGear and Xvfb are stopped on every exit.
#
# Environment: RECORD_KEEP_WORK=1 keeps the work folder (FlightGear's log, the raw output and
# the flight log) and prints its path.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
fgdir="$here/flightgear"

# The usage is the comment above: on standard output for --help, else on standard error, exit 2.
usage_text() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
usage() {
  usage_text >&2
  exit 2
}
case "${1:-}" in --help | -h) usage_text; exit 0 ;; esac
[ $# -eq 2 ] || usage
profile_arg="$1"
output="$2"
case "$profile_arg" in
  */* | *.json) profile="$profile_arg" ;;
  *) profile="$fgdir/profiles/$profile_arg.json" ;;
esac
[ -f "$profile" ] || { echo "record-flight: no profile $profile" >&2; exit 2; }
profile="$(cd "$(dirname "$profile")" && pwd)/$(basename "$profile")"
case "$output" in
  *.csv) ;;
  *) echo "record-flight: OUTPUT must end in .csv" >&2; exit 2 ;;
esac
mkdir -p "$(dirname "$output")"
output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"
provenance="${output%.csv}.provenance.md"

tool=record-flight
# shellcheck source=flightgear/session.sh
. "$fgdir/session.sh"
fg_install
fg_work_folder
raw="$work/raw.csv"
fg_headless_display
port="$(fg_free_port)"
fg_start "$profile" yes "--generic=file,out,18,$raw,flightrec" "--telnet=socket,bi,60,127.0.0.1,$port,tcp"
echo "record-flight: FlightGear $fg_version, profile $(basename "$profile" .json), display $DISPLAY, port $port"
started=$(date +%s)

if ! python3 "$fgdir/fly.py" --port "$port" --profile "$profile" --events "$work/events.json" \
    | tee "$work/fly.log"; then
  echo "record-flight: the flight failed; the end of FlightGear's log:" >&2
  tail -n 30 "$work/fgfs.log" >&2
  exit 1
fi
fg_quit "$port"

python3 "$fgdir/finish.py" --raw "$raw" --protocol "$fgdir/flightrec.xml" --profile "$profile" \
  --events "$work/events.json" --command "$work/command.txt" --fg-version "$work/version.txt" \
  --output "$output" --provenance "$provenance" --invocation "scripts/record-flight.sh $*"
echo "record-flight: done in $(( $(date +%s) - started )) s: $output"
