# What the scripts that run FlightGear share (sourced by record-flight.sh and fly-live.sh): the
# packages, a work folder cleaned up on every exit, a display, and FlightGear itself, started
# with the project's output protocol found through --data and everything that costs frame rate
# turned off. The sourcing script sets `tool` (its name, for messages) and `fgdir`.

FGFS=/usr/games/fgfs

# Installs FlightGear (about 1.8 GB to download), Xvfb, D-Bus and python3 once.
fg_install() {
  local need=""
  [ -x "$FGFS" ] || need="$need flightgear"
  command -v Xvfb >/dev/null 2>&1 || need="$need xvfb"
  command -v dbus-run-session >/dev/null 2>&1 || need="$need dbus"
  command -v python3 >/dev/null 2>&1 || need="$need python3"
  [ -n "$need" ] || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "$tool: installing$need (FlightGear with its data: a download of about 1.8 GB, 3 GB installed)"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq $need >/dev/null
}

work=""
xvfb_pid=""
fg_pid=""
fg_cleanup_extra=""  # a command the sourcing script runs first on exit

fg_cleanup() {
  status=$?
  trap - EXIT INT TERM
  [ -z "$fg_cleanup_extra" ] || eval "$fg_cleanup_extra" || true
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
    echo "$tool: work folder kept: $work" >&2
  else
    rm -rf "$work"
  fi
  exit "$status"
}

# Makes the work folder (with the protocol in its data folder) and sets the clean-up.
fg_work_folder() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/$tool.XXXXXX")"
  trap fg_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mkdir -p "$work/data/Protocol" "$work/home"
  cp "$fgdir/flightrec.xml" "$work/data/Protocol/flightrec.xml"
}

# A private Xvfb display; -displayfd lets Xvfb pick a free display number and tell it on a pipe.
fg_headless_display() {
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local display=""
  for _ in $(seq 100); do
    if read -r -t 0.1 display <&3; then break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  done
  exec 3<&-
  [ -n "$display" ] || { echo "$tool: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display"
}

# A free TCP port of the loopback, for FlightGear's telnet property server.
fg_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts FlightGear for a profile with the options given after it; sets fg_pid, fg_version and
# writes the command to $work/command.txt. headless=yes draws as little as it can.
fg_start() {
  local profile=$1 headless=$2
  shift 2
  export FG_HOME="$work/home"
  export XDG_RUNTIME_DIR="$work/home"
  QT_QPA_PLATFORM=offscreen "$FGFS" --version >"$work/version.txt" 2>/dev/null || true
  fg_version="$(sed -n 's/^FlightGear version: //p' "$work/version.txt")"
  local profile_opts
  mapfile -t profile_opts < <(python3 -c '
import json, sys
for o in json.load(open(sys.argv[1]))["fgfs-options"]:
    print(o)' "$profile")
  local view=(--geometry=1024x768)
  if [ "$headless" = yes ]; then
    view=(--geometry=160x120 --max-fps=120
      --prop:/sim/rendering/draw-mask/terrain=false
      --prop:/sim/rendering/draw-mask/models=false
      --prop:/sim/rendering/draw-mask/aircraft=false
      --prop:/sim/rendering/draw-mask/clouds=false)
  fi
  local fg_cmd=(
    "$FGFS"
    --fdm=jsb --aircraft=c172p
    "${profile_opts[@]}"
    --ignore-autosave
    --disable-sound --disable-terrasync --disable-real-weather-fetch --disable-ai-traffic
    --disable-fgcom --disable-splash-screen --disable-clouds --fog-fastest --visibility=500
    "${view[@]}"
    "--data=$work/data"
    "$@"
  )
  printf '%q ' "${fg_cmd[@]}" >"$work/command.txt"
  setsid dbus-run-session -- "${fg_cmd[@]}" >"$work/fgfs.log" 2>&1 &
  fg_pid=$!
}

# Asks FlightGear to quit, so that it closes its output files; clean-up kills it otherwise.
fg_quit() {
  python3 - "$1" <<'PYTHON' || true
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
s.sendall(b"data\r\nrun exit\r\n")
s.close()
PYTHON
  for _ in $(seq 40); do
    kill -0 -- "-$fg_pid" 2>/dev/null || break
    sleep 0.5
  done
}
