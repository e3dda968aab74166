#!/bin/sh
# gaugehost and corvane on a file system that fills up part-way through a recording: the process
# may write at most 16 KiB to any file (the system refuses what goes past it, as a full disk
# does). The log keeps every row that fitted whole and nothing of the one that did not, gaugehost
# says that the recording stopped, and the chart draws what was kept. A file the host writes
# itself past the limit is refused with the system's reason. The native gaugehost is not
# ended by the limit's signal: it ignores it itself. Under Wine the signal is Wine's to take, so
# there the shell ignores it for the process.
# Usage: full_disk_test.sh MODULE_FOLDER GAUGEHOST [EMULATOR]
set -u
modules=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/gaugehost-full.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; echo "--- stderr"; cat err.txt; exit 1; }

printf 'load corvane.gau\ngauge us\nset ALTITUDE 1000\nramp BANK 0 -900 2700\nrun 1\nclick 55 9\nrun 2700\n' >flight.scn
# The limit is in blocks of 1024 bytes (512 in some shells; the checks below allow for both).
if [ "${GAUGEHOST_NATIVE:-0}" = 1 ]; then
  (ulimit -f 16 && exec "$@" --modules "$modules" flight.scn) >out.txt 2>err.txt
else
  (trap '' XFSZ; ulimit -f 16 && exec "$@" --modules "$modules" flight.scn) >out.txt 2>err.txt
fi
code=$?
[ "$code" -eq 0 ] || fail "exit $code"
size=$(wc -c <data_log.txt)
[ "$size" -gt 4000 ] && [ "$size" -le 16384 ] || fail "data_log.txt has $size bytes"
[ "$(tail -c 1 data_log.txt | od -An -c | tr -d ' ')" = '\n' ] || fail "the log does not end with a whole row"
! grep -q "End recording" data_log.txt || fail "the log has an End recording line"
grep -qF "flight.scn:7: the recording on us stopped without a click" err.txt || fail "no notice"
"$@" chart data_log.txt chart.svg 2>>err.txt || fail "the chart of the log"
grep -q "Recording cut off" chart.svg || fail "the chart does not say the recording was cut off"

# A file the host writes whole or not at all (here the track that convert makes of a shipped
# recording, far larger than the limit) is refused past the limit with the system's reason for the failed write, and leaves
# nothing behind. The reason differs: Linux calls a write past the limit "File too large"; under
# Wine the write that reaches the limit is taken in part without an error, as on a disk with room
# for part of it, which the C runtime, having no errno for it, would call "Invalid argument".
if [ "${GAUGEHOST_NATIVE:-0}" = 1 ]; then
  reason="File too large"
  (ulimit -f 16 && exec "$@" convert "$modules/flights/c172p-maneuvers.csv" track.csv) 2>err.txt
else
  reason="Disk full"
  (trap '' XFSZ; ulimit -f 16 && exec "$@" convert "$modules/flights/c172p-maneuvers.csv" track.csv) 2>err.txt
fi
code=$?
[ "$code" -eq 1 ] || fail "convert past the limit: exit $code"
tr -d '\r' <err.txt | grep -qxF "gaugehost: cannot write track.csv: $reason" || fail "convert past the limit: not the reason '$reason'"
[ ! -e track.csv ] && [ ! -e track.csv.partial ] || fail "convert past the limit left $(ls track.csv*)"
# A picture the Windows build draws past the limit (the us panel at eight times its size, 22 KiB)
# is refused with the system's words and leaves nothing behind. Under Wine a write that the limit
# cuts short succeeds in part without an error: the C runtime called that "Invalid argument" at a
# write, and at the close that wrote its buffer it kept the file cut short.
if [ "${GAUGEHOST_NATIVE:-0}" != 1 ]; then
  printf 'load corvane.gau\ngauge us\nrun 1\nsnapshot big.png scale 8\n' >big.scn
  (trap '' XFSZ; ulimit -f 16 && exec "$@" --modules "$modules" big.scn) 2>err.txt
  code=$?
  [ "$code" -eq 1 ] || fail "a snapshot past the limit: exit $code"
  tr -d '\r' <err.txt | grep -qxF "gaugehost: big.scn:4: cannot write big.png: Disk full" || fail "a snapshot past the limit: not the reason 'Disk full'"
  [ ! -e big.png ] && [ ! -e big.png.partial ] || fail "a snapshot past the limit left $(ls big.png*)"
fi
echo "ok: $size bytes kept, $(grep -c '^ *[0-9]' data_log.txt) whole rows; convert refused: $reason"
