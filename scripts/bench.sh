#!/bin/sh
# What the gauges and the host cost, each figure beside its goal, measured in one run:
#   1. one update of each gauge: wall time beside a formatting-only baseline (Google Benchmark),
#      then instructions per update counted by callgrind, which do not depend on how busy the
#      machine is, beside the floor (the instructions that only copy the texts the update leaves,
#      measured in the same run) and the baseline; goals: every gauge within 8 times its floor,
#      the US panel at most 0.15 of its baseline;
#   2. replays of 1 M updates from a recorded flight, natively (the bench build) and under Wine
#      (the Windows build), in times real time (1 M updates at 18 a second are 55,556 s of
#      flight); each the best of RUNS runs (default 3), with the median and the slowest beside;
#      and beside each, the modules' own limit measured in the same runs (replay_limit: the same
#      script's updates with the flight already read, which must write the same data log), and
#      how many times that the replay takes;
#   3. a chart of a data log of 1 M rows, natively, the best of RUNS runs;
#   4. the lock under Wine: RtlEnterCriticalSection calls per update of a replay, counted by
#      Wine's relay trace; goal: none from the modules.
# Usage: bench.sh BENCH_BUILD WIN32_BUILD
set -eu
build=$(cd "$1" && pwd)
win32=$(cd "$2" && pwd)
runs=${RUNS:-3}
here=$(cd "$(dirname "$0")/.." && pwd)

echo "== Time per update (median of 10 repetitions, interleaved)"
"$build/gauges_bench" --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 2>/dev/null

echo
echo "== Instructions per update (callgrind, 1000 updates each): the update, its floor (its final"
echo "   texts copied, nothing else) and its formatting baseline (the same texts by snprintf)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
updates=1000
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/cg.%p" \
  "$build/gauges_bench" --instructions $updates >/dev/null 2>"$out/valgrind.log" || {
  cat "$out/valgrind.log"
  exit 1
}
# One dump per measured loop: "update NAME", "baseline NAME" and "floor NAME", in that order.
for f in $(ls "$out"/cg.*.* | awk -F. '{ print $NF, $0 }' | sort -n | cut -d' ' -f2); do
  trigger=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  total=$(sed -n 's/^totals: //p' "$f")
  echo "$trigger $total"
done | awk -v n=$updates -v floor_goal=8 -v baseline_goal=0.15 '
  $1 == "update" { order[++count] = $2; update[$2] = $3 / n }
  $1 == "baseline" { baseline[$2] = $3 / n }
  $1 == "floor" { floor[$2] = $3 / n }
  function verdict(met) { return met ? "met" : "missed" }
  END {
    printf "%-12s %9s %7s %8s %8s %-6s %9s %8s %8s\n", "gauge", "update", "floor", "x floor",
           "goal", "", "baseline", "x base", "goal"
    for (i = 1; i <= count; i++) {
      g = order[i]
      to_floor = update[g] / floor[g]
      to_baseline = update[g] / baseline[g]
      line = sprintf("%-12s %9.0f %7.0f %7.2fx %7.0fx %-6s %9.0f %7.3fx", g, update[g], floor[g],
                     to_floor, floor_goal, verdict(to_floor <= floor_goal), baseline[g], to_baseline)
      # The formatting baseline has a goal of its own for the US panel only.
      if (g == "us") line = line sprintf(" %7.2fx %s", baseline_goal, verdict(to_baseline <= baseline_goal))
      print line
    }
  }'

# ---- Replays -------------------------------------------------------------------------------------

# The flight: the maneuvers recording flown again and again, every column as recorded, made
# once per build folder. The scripts replay its first 1 M updates (to 1e6 / 18 s).
replay=$build/replay
mkdir -p "$replay"
flight=$here/scenarios/flights/c172p-maneuvers.csv
if [ ! -f "$replay/long.csv" ] || [ "$flight" -nt "$replay/long.csv" ]; then
  "$here/tests/bench/long-recording.sh" "$flight" 1000000 "$replay/long.csv"
fi
cat >"$replay/us.scn" <<'EOF'
# The US panel, recording to its data log.
load corvane.gau
gauge us
click 55 9
replay long.csv to 55555.5555
EOF
cat >"$replay/every-gauge.scn" <<'EOF'
# Every gauge of the three modules at once: the five panels, the nine single readouts, brindel,
# and tessory with its stopwatch running; the US panel recording.
load corvane.gau
load tessory.gau
load brindel.gau
gauge gr
gauge gb
gauge ru
gauge kt
gauge airspeed
gauge radar_alt
gauge gun_ammo
gauge cannon_ammo
gauge gforce
gauge mach
gauge cg_pct
gauge hp
gauge elevator
gauge brindel
gauge tessory
click 30 17
gauge us
click 55 9
replay long.csv to 55555.5555
EOF

# Runs a replay script RUNS times through gaugehost and through replay_limit, turn about, and
# prints its line: the replay's best, median and slowest wall time, its best as times real time
# beside its goal, then the limit's best, as times real time, and the replay's best over it,
# beside the goal for that where there is one ("-" for none). The progress lines prove that 1 M
# updates ran; the two data logs must be the same.
# Usage: timed_replay LABEL GOAL RATIO_GOAL SCRIPT BUILD EXE_SUFFIX [RUNNER]
timed_replay() {
  label=$1
  goal=$2
  ratio_goal=$3
  script=$4
  folder=$5
  suffix=$6
  shift 6
  : >"$out/times"
  : >"$out/limits"
  i=0
  while [ $i -lt "$runs" ]; do
    rm -rf "$out/run" "$out/limit"
    mkdir "$out/run" "$out/limit"
    /usr/bin/time -f %e -o "$out/time" "$@" "$folder/gaugehost$suffix" --modules "$folder" \
      --out "$out/run" --progress "$script" >/dev/null 2>"$out/progress" || {
      cat "$out/progress"
      exit 1
    }
    grep -q 'update 1000000 of 1000000[^0-9]*$' "$out/progress" || {
      echo "bench.sh: $script did not run 1 M updates:" >&2
      tail -1 "$out/progress" >&2
      exit 1
    }
    cat "$out/time" >>"$out/times"
    (cd "$out/limit" && "$@" "$folder/replay_limit$suffix" "$folder" "$script") >"$out/limit.txt"
    grep -q '^1000000 updates in ' "$out/limit.txt" || {
      echo "bench.sh: replay_limit did not run 1 M updates of $script:" >&2
      cat "$out/limit.txt" >&2
      exit 1
    }
    cmp -s "$out/run/data_log.txt" "$out/limit/data_log.txt" || {
      echo "bench.sh: replay_limit wrote another data log than gaugehost for $script" >&2
      exit 1
    }
    awk '{ print $4 }' "$out/limit.txt" >>"$out/limits"
    i=$((i + 1))
  done
  best_limit=$(sort -n "$out/limits" | head -n 1)
  sort -n "$out/times" | awk -v label="$label" -v goal="$goal" -v limit="$best_limit" \
    -v ratio_goal="$ratio_goal" '
    { t[NR] = $1 }
    END {
      speed = 1000000 / 18 / t[1]
      ratio = t[1] / limit
      printf "%-22s %5.2f %5.2f %5.2f %7.0fx %7.0fx %-6s %5.2f %7.0fx %5.2fx", label, t[1],
             t[int((NR + 1) / 2)], t[NR], speed, goal, (speed >= goal ? "met" : "missed"), limit,
             1000000 / 18 / limit, ratio
      if (ratio_goal == "-") printf "\n"
      else printf " %5.2fx %s\n", ratio_goal, (ratio <= ratio_goal ? "met" : "missed")
    }'
}

echo
echo "== Replay of 1 M updates of a recorded flight (wall seconds over $runs runs; the best in"
echo "   times real time), beside the modules' own limit (the updates alone, the flight read"
echo "   before; its best over the same runs) and the replay's best over it"
printf "%-22s %5s %5s %5s %8s %8s %-6s %5s %8s %6s %6s\n" "replay" "best" "med" "worst" "speed" \
  "goal" "" "limit" "speed" "ratio" "goal"
timed_replay "US panel, native" 45000 1.5 "$replay/us.scn" "$build" ""
timed_replay "every gauge, native" 14000 - "$replay/every-gauge.scn" "$build" ""
timed_replay "US panel, Wine" 25000 - "$replay/us.scn" "$win32" .exe "$win32/wine-run"

# ---- A chart of a long log -----------------------------------------------------------------------

# The log: the US panel's data log of the replay above, its rows again and again, numbered on, to
# 1 M rows (made once per build folder).
if [ ! -f "$replay/long_log.txt" ] || [ "$replay/long.csv" -nt "$replay/long_log.txt" ]; then
  rm -rf "$out/run"
  mkdir "$out/run"
  "$build/gaugehost" --modules "$build" --out "$out/run" "$replay/us.scn" >/dev/null
  "$here/tests/bench/long-log.sh" "$out/run/data_log.txt" 1000000 "$replay/long_log.txt"
fi
: >"$out/times"
i=0
while [ $i -lt "$runs" ]; do
  /usr/bin/time -f %e -a -o "$out/times" "$build/gaugehost" chart "$replay/long_log.txt" \
    "$out/chart.svg"
  i=$((i + 1))
done
echo
echo "== A chart of a data log of 1 M rows, native (wall seconds over $runs runs)"
sort -n "$out/times" | awk '
  { t[NR] = $1 }
  END {
    printf "%-22s %5s %5s %5s %6s\n", "chart", "best", "med", "worst", "goal"
    printf "%-22s %5.2f %5.2f %5.2f %5.2fs %s\n", "1 M rows, native", t[1], t[int((NR + 1) / 2)],
           t[NR], 0.35, (t[1] < 0.35 ? "met" : "missed")
  }'

# ---- The lock under Wine -------------------------------------------------------------------------

# Wine's relay trace leaves the critical-section calls out unless told otherwise: the build's
# prefix is told to leave out one call nothing here makes, for the two traced replays only.
# Each call is counted on the replay's thread (the one that loaded gaugehost.exe), and as the
# modules' own when it returns into a module's image.
echo
echo "== The lock under Wine (WINEDEBUG=+relay: RtlEnterCriticalSection on the replay's thread,"
echo "   a replay of 360 updates of the US panel less one of 180)"
WINEPREFIX=$win32/wineprefix
export WINEPREFIX
debug_key='HKCU\Software\Wine\Debug'
"$win32/wine-run" reg add "$debug_key" /v RelayExclude /d ntdll.NtCurrentTeb /f >/dev/null 2>&1
for n in 180 360; do
  printf 'load corvane.gau\ngauge us\nclick 55 9\nreplay long.csv to %s\n' $((n / 18)) \
    >"$replay/relay$n.scn"
  rm -rf "$out/relay$n"
  mkdir "$out/relay$n"
  WINEDEBUG=+relay,+loaddll WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" \
    wine "$win32/gaugehost.exe" --modules "$win32" --out "$out/relay$n" \
    "$replay/relay$n.scn" >/dev/null 2>"$out/relay$n.log"
done
"$win32/wine-run" reg delete "$debug_key" /v RelayExclude /f >/dev/null 2>&1
# The modules' images: where each was loaded, and its size from its PE header.
images=$(for m in "$win32"/*.gau; do
  base=$(grep -a "Loaded L\".*$(basename "$m")\" at " "$out/relay360.log" | head -1 |
    sed 's/.* at \([0-9a-fA-F]*\):.*/\1/')
  size=$(i686-w64-mingw32-objdump -p "$m" | awk '$1 == "SizeOfImage" { print $2 }')
  [ -n "$base" ] && echo "$base $size"
done | tr '\n' ' ')
count_locks() {
  log=$1
  thread=$(grep -a 'Loaded L".*gaugehost.exe" at ' "$log" | head -1 | cut -d: -f1)
  grep -a "^$thread:Call ntdll.RtlEnterCriticalSection(" "$log" |
    sed 's/.*ret=\([0-9a-fA-F]*\).*/\1/' |
    awk -v images="$images" '
      BEGIN {
        n = split(images, w, " ")
        for (i = 1; i + 1 <= n; i += 2) { base[i] = hex(w[i]); end[i] = base[i] + hex(w[i + 1]) }
      }
      function hex(s,   v, k, c) {
        v = 0
        for (k = 1; k <= length(s); k++) v = v * 16 + index("0123456789abcdef", tolower(substr(s, k, 1))) - 1
        return v
      }
      {
        all++
        r = hex($1)
        for (i in base) if (r >= base[i] && r < end[i]) { modules++; break }
      }
      END { printf "%d %d\n", all, modules }'
}
set -- $(count_locks "$out/relay180.log") $(count_locks "$out/relay360.log")
rows180=$(wc -l <"$out/relay180/data_log.txt")
rows360=$(wc -l <"$out/relay360/data_log.txt")
awk -v all="$(($3 - $1))" -v modules="$(($4 - $2))" -v rows="$((rows360 - rows180))" 'BEGIN {
  printf "%-34s %8.3f per update, goal 0 %s\n", "from the modules'"'"' own code", modules / 180,
         (modules == 0 ? "met" : "missed")
  printf "%-34s %8.3f per update (%d calls over 180 updates, which wrote %d data-log rows)\n",
         "on the whole thread", all / 180, all, rows
}'
