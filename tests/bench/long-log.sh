#!/bin/sh
# Writes a long data log for timing charts: the rows of LOG again and again, numbered on from the
# last, to ROWS rows, between LOG's first two lines and its last, so that the chart reads what a
# recording of that length would leave.
# Usage: long-log.sh LOG ROWS OUTPUT
set -eu
log=$1
rows=$2
output=$3
awk -F'\t' -v OFS='\t' -v rows="$rows" '
  NR <= 2 { print; next }
  /^End recording/ { last = $0; next }
  { row[++n] = $0 }
  END {
    if (n == 0) { print "long-log.sh: the log has no rows" > "/dev/stderr"; exit 1 }
    for (k = 0; k < rows; k++) {
      $0 = row[k % n + 1]
      $1 = sprintf("%5d", k)
      print
    }
    print last
  }' "$log" >"$output.partial"
mv "$output.partial" "$output"
