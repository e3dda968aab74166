#!/bin/sh
# Writes a long recorded flight for timing replays: SOURCE's samples flown again and again, each
# time later by the flight's length plus its last sample interval, until the flight gives at
# least UPDATES updates (18 a second). The header and every column stay as recorded, so the
# reader does all the work a real recording of that length asks of it.
# Usage: long-recording.sh SOURCE.csv UPDATES OUTPUT.csv
set -eu
source=$1
updates=$2
output=$3
awk -F, -v OFS=, -v updates="$updates" '
  NR == 1 { header = $0; next }
  { rows[++n] = $0; times[n] = $1 + 0 }
  END {
    if (n < 2) { print "long-recording.sh: fewer than two samples" > "/dev/stderr"; exit 1 }
    period = times[n] - times[1] + (times[n] - times[n - 1])
    repeats = int(updates / 18 / period) + 2
    print header
    for (k = 0; k < repeats; k++) {
      for (i = 1; i <= n; i++) {
        $0 = rows[i]
        $1 = sprintf("%.4f", times[i] + k * period)
        print
      }
    }
  }' "$source" >"$output.partial"
mv "$output.partial" "$output"
