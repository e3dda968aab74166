#!/usr/bin/env bash
# Records a real flight of FlightGear's JSBSim Cessna 172P for replay without FlightGear.
#
#   scripts/record-flight.sh PROFILE OUTPUT.csv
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

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}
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

# ---- packages ------------------------------------------------------------------------------
FGFS=/usr/games/fgfs
need=""
[ -x "$FGFS" ] || need="$need flightgear"
command -v Xvfb >/dev/null 2>&1 || need="$need xvfb"
command -v dbus-run-session >/dev/null 2>&1 || need="$need dbus"
command -v python3 >/dev/null 2>&1 || need="$need python3"
if [ -n "$need" ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  echo "record-flight: installing$need (FlightGear with its data: a download of about 1.8 GB, 3 GB installed)"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq $need >/dev/null
fi

# ---- work folder and clean-up ----------------------------------------------------------------
work="$(mktemp -d "${TMPDIR:-/tmp}/record-flight.XXXXXX")"
xvfb_pid=""
fg_pid=""
cleanup() {
  status=$?
  trap - EXIT INT TERM
  # fgfs runs in its own session (setsid), so its process group holds dbus-run-session, the
  # D-Bus daemon and fgfs itself.
  if [ -n "$fg_pid" ] && kill -0 -- "-$fg_pid" 2>/dev/null; then
    kill -TERM -- "-$fg_pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      kill -0 -- "-$fg_pid" 2>/dev/null || break
      sleep 0.5
    done
    kill -KILL -- "-$fg_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ "${RECORD_KEEP_WORK:-0}" = 1 ]; then
    echo "record-flight: work folder kept: $work" >&2
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$work/data/Protocol" "$work/home"
cp "$fgdir/flightrec.xml" "$work/data/Protocol/flightrec.xml"
raw="$work/raw.csv"

# ---- display ---------------------------------------------------------------------------------
# -displayfd lets Xvfb pick a free display number and tell it on the pipe.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
  if read -r -t 0.1 display <&3; then break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
done
exec 3<&-
[ -n "$display" ] || { echo "record-flight: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

# ---- FlightGear --------------------------------------------------------------------------------
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
export FG_HOME="$work/home"
export XDG_RUNTIME_DIR="$work/home"
QT_QPA_PLATFORM=offscreen "$FGFS" --version >"$work/version.txt" 2>/dev/null || true
fg_version="$(sed -n 's/^FlightGear version: //p' "$work/version.txt")"

mapfile -t profile_opts < <(python3 -c '
import json, sys
for o in json.load(open(sys.argv[1]))["fgfs-options"]:
    print(o)' "$profile")

fg_cmd=(
  "$FGFS"
  --fdm=jsb --aircraft=c172p
  "${profile_opts[@]}"
  --ignore-autosave
  --disable-sound --disable-terrasync --disable-real-weather-fetch --disable-ai-traffic
  --disable-fgcom --disable-splash-screen --disable-clouds --fog-fastest --visibility=500
  --geometry=160x120 --max-fps=120
  --prop:/sim/rendering/draw-mask/terrain=false
  --prop:/sim/rendering/draw-mask/models=false
  --prop:/sim/rendering/draw-mask/aircraft=false
  --prop:/sim/rendering/draw-mask/clouds=false
  "--data=$work/data"
  "--generic=file,out,18,$raw,flightrec"
  "--telnet=socket,bi,60,127.0.0.1,$port,tcp"
)
printf '%q ' "${fg_cmd[@]}" >"$work/command.txt"
echo "record-flight: FlightGear $fg_version, profile $(basename "$profile" .json), display :$display, port $port"
started=$(date +%s)
setsid dbus-run-session -- "${fg_cmd[@]}" >"$work/fgfs.log" 2>&1 &
fg_pid=$!

if ! python3 "$fgdir/fly.py" --port "$port" --profile "$profile" --events "$work/events.json" \
    | tee "$work/fly.log"; then
  echo "record-flight: the flight failed; the end of FlightGear's log:" >&2
  tail -n 30 "$work/fgfs.log" >&2
  exit 1
fi

# Ask FlightGear to quit so that it closes the output file; clean-up kills it otherwise.
python3 - "$port" <<'EOF' || true
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
s.sendall(b"data\r\nrun exit\r\n")
s.close()
EOF
for _ in $(seq 40); do
  kill -0 -- "-$fg_pid" 2>/dev/null || break
  sleep 0.5
done

python3 "$fgdir/finish.py" --raw "$raw" --protocol "$fgdir/flightrec.xml" --profile "$profile" \
  --events "$work/events.json" --command "$work/command.txt" --fg-version "$work/version.txt" \
  --output "$output" --provenance "$provenance" --invocation "scripts/record-flight.sh $*"
echo "record-flight: done in $(( $(date +%s) - started )) s: $output"
