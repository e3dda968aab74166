#!/usr/bin/env bash
# Flies FlightGear's JSBSim Cessna 172P with the gauges following it live.
#
#   scripts/fly-live.sh [--profile NAME] [--port N]
#   scripts/fly-live.sh --check SECONDS [--profile NAME]
#   scripts/fly-live.sh --print-fgfs [HOST:]PORT
#   scripts/fly-live.sh --help
#
# Without --check it starts FlightGear (in a window of its own where there is a display, else
# headless under Xvfb) sending its samples to the live link, and the workbench on the Windows
# build's modules (gaugehost serve --live, under Wine) on port N (default 8123), prints the page's
# address, and flies the profile closed-loop; open the page and watch the gauges follow.
# Ctrl-C stops both.
#
# --check SECONDS flies a profile of scripts/flightgear/profiles/ (maneuvers unless --profile
# names another) closed-loop, headless under Xvfb, with FlightGear sending its samples to the
# live link on a UDP port of the loopback and also writing its own recording of the same run.
# The Windows build's live real-flight test (RealFlights.LiveLink..., the same test make test runs
# on a sender of our own) listens for SECONDS from the first sample, records with corvane on the
# US panel through the live link, and holds every readout and every data-log row to the sample
# the gauges were shown at that update, within the text's resolution (the columns after the Roll
# readout to the update before, as in a replay), and every sample shown to FlightGear's own
# recording. It prints the figures: the errors per column, the samples a second, the samples a
# newer one replaced, and the time from a datagram's arrival to the update that showed it.
#
# --print-fgfs [HOST:]PORT prints, for this checkout, the whole command that makes a FlightGear
# of your own send its samples to the live link on HOST (default 127.0.0.1) and PORT: the
# project's output protocol is found through --data, in a folder of the build (made if needed)
# that holds it as Protocol/flightrec.xml. It installs and starts nothing. A FlightGear on
# another machine needs the protocol file in a data folder of its own.
#
# Installs what it needs once (FlightGear, Xvfb, D-Bus, python3; builds the Windows build).
# Not part of make test. RECORD_KEEP_WORK=1 keeps the work folder (FlightGear's log and its own
# recording) and prints its path.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
fgdir="$here/flightgear"
tool=fly-live

# The usage is the comment above: on standard output for --help, else on standard error, exit 2.
usage_text() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
usage() {
  usage_text >&2
  exit 2
}

# FlightGear's command for sending to the live link on $1 ([HOST:]PORT), with the protocol in a
# data folder of the build.
print_fgfs() {
  local host=127.0.0.1 port=$1
  case "$1" in *:*) host=${1%:*}; port=${1##*:} ;; esac
  case "$port" in '' | *[!0-9]*) echo "$tool: the port must be a whole number" >&2; exit 2 ;; esac
  if [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "$tool: the port must be 1 to 65535" >&2
    exit 2
  fi
  case "$host" in '' | *[!A-Za-z0-9._-]*) echo "$tool: expected a host name or address, not '$host'" >&2; exit 2 ;; esac
  local data="$root/build/flightgear-data"
  mkdir -p "$data/Protocol"
  cmp -s "$fgdir/flightrec.xml" "$data/Protocol/flightrec.xml" ||
    cp "$fgdir/flightrec.xml" "$data/Protocol/flightrec.xml"
  # The folder quoted for the shell only where it needs it.
  local data_arg="--data=$data"
  case "$data" in *[!A-Za-z0-9._/-]*) data_arg="$(printf '%q' "$data_arg")" ;; esac
  echo "fgfs $data_arg --generic=socket,out,18,$host,$port,udp,flightrec"
}

seconds=""
profile_name=maneuvers
page_port=8123
while [ $# -gt 0 ]; do
  case "$1" in
    --help | -h) usage_text; exit 0 ;;
    --print-fgfs) [ $# -eq 2 ] || usage; print_fgfs "$2"; exit 0 ;;
    --check) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    --profile) [ $# -ge 2 ] || usage; profile_name=$2; shift 2 ;;
    --port) [ $# -ge 2 ] || usage; page_port=$2; shift 2 ;;
    *) usage ;;
  esac
done
case "$seconds" in *[!0-9]*) echo "$tool: SECONDS must be a whole number" >&2; exit 2 ;; esac
case "$page_port" in '' | *[!0-9]*) echo "$tool: the port must be a whole number" >&2; exit 2 ;; esac
profile="$fgdir/profiles/$profile_name.json"
[ -f "$profile" ] || { echo "$tool: no profile $profile" >&2; exit 2; }

# shellcheck source=flightgear/session.sh
. "$fgdir/session.sh"
fg_install
make -C "$root" --no-print-directory build-win32 >/dev/null
fg_work_folder
headless=yes
if [ -z "$seconds" ] && [ -n "${DISPLAY:-}" ]; then headless=no; else fg_headless_display; fi
telnet_port="$(fg_free_port)"
live_port="$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

if [ -z "$seconds" ]; then
  # The workbench first, so that the link listens before FlightGear sends.
  "$root/build/win32/wine-run" "$root/build/win32/gaugehost.exe" serve \
    --modules "$root/build/win32" --out "$work" --port "$page_port" --live "$live_port" \
    >"$work/serve.log" 2>&1 &
  serve_pid=$!
  fg_cleanup_extra='kill "$serve_pid" "${fly_pid:-}" 2>/dev/null'
  for _ in $(seq 100); do
    grep -q "http://" "$work/serve.log" 2>/dev/null && break
    kill -0 "$serve_pid" 2>/dev/null || { cat "$work/serve.log" >&2; exit 1; }
    sleep 0.2
  done
  fg_start "$profile" "$headless" "--generic=socket,out,18,127.0.0.1,$live_port,udp,flightrec" \
    "--telnet=socket,bi,60,127.0.0.1,$telnet_port,tcp"
  echo "$tool: FlightGear $fg_version, profile $profile_name, samples to 127.0.0.1:$live_port"
  echo "$tool: the workbench: $(grep -o 'http://[^ ]*' "$work/serve.log" | head -n 1)"
  python3 "$fgdir/fly.py" --port "$telnet_port" --profile "$profile" --events "$work/events.json" \
    >"$work/fly.log" 2>&1 &
  fly_pid=$!
  wait "$fly_pid" || true
  echo "$tool: the profile is flown; FlightGear flies on until Ctrl-C"
  wait "$serve_pid"
  exit 0
fi
own="$work/flightgear-own.csv"
fg_start "$profile" yes "--generic=socket,out,18,127.0.0.1,$live_port,udp,flightrec" \
  "--generic=file,out,18,$own,flightrec" "--telnet=socket,bi,60,127.0.0.1,$telnet_port,tcp"
echo "$tool: FlightGear $fg_version, profile $profile_name, samples to 127.0.0.1:$live_port, checking $seconds s"

python3 "$fgdir/fly.py" --port "$telnet_port" --profile "$profile" --events "$work/events.json" \
  >"$work/fly.log" 2>&1 &
fly_pid=$!
fg_cleanup_extra='kill "$fly_pid" 2>/dev/null'

status=0
(cd "$root/build/win32" &&
  GAUGES_LIVE_PORT=$live_port GAUGES_LIVE_SECONDS=$seconds GAUGES_LIVE_RECORDING=$own \
    ./wine-run ./module_tests.exe \
    --gtest_filter=RealFlights.LiveLinkReadoutsAndDataLogAgreeWithTheFlightModel) || status=$?
fg_quit "$telnet_port"
if [ "$status" -ne 0 ]; then
  echo "$tool: the check failed; the end of FlightGear's log and of the flight's:" >&2
  tail -n 20 "$work/fgfs.log" "$work/fly.log" >&2
fi
exit "$status"
