#!/bin/sh
# gaugehost's command line as a user meets it: help, usage errors, exit codes, messages that name
# what is wrong with the system's reason, and inputs that are awkward but valid.
# Usage: command_line_test.sh MODULE_FOLDER GAUGEHOST [EMULATOR]
# Each case runs gaugehost with arguments in a scratch folder and checks its exit code and a text
# that its standard output or standard error must hold.
set -u
modules=$1
shift
gaugehost="$*"
work=$(mktemp -d "${TMPDIR:-/tmp}/gaugehost-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# check NAME EXPECTED_EXIT STREAM TEXT -- ARGS...
check() {
  name=$1 want=$2 stream=$3 text=$4
  shift 5
  $gaugehost "$@" >out.txt 2>err.txt
  got=$?
  tr -d '\r' <out.txt >out.clean
  tr -d '\r' <err.txt >err.clean
  if [ "$got" -ne "$want" ]; then
    echo "FAIL $name: exit $got, expected $want"; cat err.clean; failures=$((failures + 1)); return
  fi
  if [ -n "$text" ] && ! grep -qF -- "$text" "$stream.clean"; then
    echo "FAIL $name: $stream lacks: $text"; echo "--- stdout"; cat out.clean; echo "--- stderr"
    cat err.clean; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

printf 'load tessory.gau\ngauge tessory\nset CLOCK_HOUR 9\nrun 1\ndump\n' >good.scn
printf '\357\273\277load tessory.gau\r\ngauge tessory\r\nrun 1\r\ndump\r\n' >bom.scn
mkdir "folder with spaces"
cp good.scn "folder with spaces/my flight.scn"
printf 'load "%s/tessory.gau"\ngauge tessory\nrun 1\ndump\n' "$modules" >quoted.scn
printf 'TICK18\n1\0nul\n' >zero_byte.csv
printf 'replay zero_byte.csv\n' >zero_byte.scn
printf 'load tessory.gau\0.junk\ngauge tessory\n' >nul_word.scn
printf 'load tessory.gau\rgauge tessory\rrun 1\r' >cr_alone.scn
printf 'load tessory.gau\ngauge tessory\nsnapshot nowhere/a.png\n' >no_folder.scn
printf 'fly\033[2J away\n' >escape.scn
printf 'set 61 1e309\n' >range.scn
printf 'set 61 inf\nrun 1\n' >inf.scn
mkdir a_folder.scn
printf 'Recording Enabled\r\nindex\tTAS\tIAS\tmach\talt\tpitch\tAoA\tBeta\tclimb\tgforc\troll\thp\tthrst\tcn1\tcn2\tjetlb\ttorque\r\n    0\t  0.0\t  0.0\t0.000\t    0\t 0.00\t 0.00\t 0.00\t    0\t 0.00\t    0\t    0\t    0\t  0.00\t  0.00\t    0\t    0\r\nEnd recording\r\n\r\n' >blank_end.txt

check "help"                 0 out "usage: gaugehost"                       -- --help
check "help lists commands"  0 out "snapshot FILE.png [scale N]"           -- --help
check "no arguments"         2 err "gaugehost: no script given"           --
check "modules needs a folder" 2 err "gaugehost: --modules needs a folder" -- good.scn --modules
check "out needs a folder"   2 err "gaugehost: --out needs a folder"      -- --out
check "one script only"      2 err "gaugehost: one script only"           -- a.scn b.scn
check "unknown option"       2 err "gaugehost: unknown option --fast"     -- --fast good.scn
check "chart arguments"      2 err "gaugehost: chart needs a log and an output file" -- chart x
check "a good run"           0 out '"09:00:00"'                           -- --modules "$modules" good.scn
check "a byte-order mark and CR LF" 0 out "gauge tessory"                 -- --modules "$modules" bom.scn
check "a path with spaces"   0 out '"09:00:00"'                           -- --modules "$modules" "folder with spaces/my flight.scn"
check "a quoted module path" 0 out "gauge tessory"                        -- quoted.scn
check "no such script"       1 err "gaugehost: cannot read missing.scn: " -- missing.scn
check "a folder as the script" 1 err "a_folder.scn: it is a folder, not a file" -- a_folder.scn
check "a module not found"   1 err "--modules DIR says where they are"    -- good.scn
check "a NUL shown escaped"  1 err 'not '"'"'1\x00nul'"'"''                -- zero_byte.scn
check "a NUL in a script's word" 1 err "nul_word.scn:1: expected text, not a NUL byte (byte 17 of the line)" -- --modules "$modules" nul_word.scn
check "line ends of CR alone" 1 err "cr_alone.scn:1: expected lines that end in LF or CR LF, not a CR alone" -- --modules "$modules" cr_alone.scn
check "no snapshots, but a folder checked" 1 err "no_folder.scn:3: cannot write nowhere/a.png: there is no folder nowhere" -- --modules "$modules" --no-snapshots no_folder.scn
check "an escape shown escaped" 1 err "unknown command 'fly\\x1B[2J'"     -- escape.scn
check "1e309 out of range"   1 err "expected a number, not '1e309', which is out of range" -- range.scn
check "inf is a number"      0 out ""                                       -- inf.scn
check "a log ending in a blank line" 0 out ""                               -- chart blank_end.txt blank.svg
check "a folder as the log"  1 err "a_folder.scn: it is a folder, not a file" -- chart a_folder.scn c.svg
check "not a log, at once"   1 err "expected the line 'Recording Enabled'" -- chart good.scn c.svg
# send checks its recording as replay does, and its options as replay its from and to.
head -n 3 "$modules/flights/c172p-maneuvers.csv" | sed '3s/^[^,]*/nan/' >nan_time.csv
check "send: a NaN sim time"  1 err "nan_time.csv:3: column 1: expected a finite number" -- send nan_time.csv 9
check "send: --speed 0 says its bound" 2 err "--speed needs a number from 0.001 to 1e9" -- send nan_time.csv 9 --speed 0
check "send: --from after --to" 2 err "expected a time from 0 on, and an end after its start, not --from 10 --to 5" -- send nan_time.csv 9 --from 10 --to 5
mkdir -p taken && mkdir taken/data_log.txt
printf 'load %s/corvane.gau\ngauge us\nrun 10\nclick 55 9\nrun 10\n' "$modules" >taken/record.scn
cd taken
check "a recording that could not start" 0 err "record.scn:4: the click at 55,9 of us did not start a recording" -- record.scn
# A click that is the script's last command is told of as well, though no update follows it.
printf 'load %s/corvane.gau\ngauge us\nrun 10\nclick 55 9\n' "$modules" >last.scn
check "a last click that could not start" 0 err "last.scn:4: the click at 55,9 of us did not start a recording" -- last.scn
cd ..
if [ -e /dev/zero ] && [ -z "${WINEPREFIX:-}" ] && [ "${GAUGEHOST_NATIVE:-}" = 1 ]; then
  check "an endless file"    1 err "/dev/zero:1: expected a line of at most 65536 bytes" -- chart /dev/zero c.svg
fi
if [ -e /dev/full ] && [ "${GAUGEHOST_NATIVE:-}" = 1 ]; then
  $gaugehost --modules "$modules" good.scn >/dev/full 2>err.txt
  got=$?
  if [ "$got" -eq 1 ] && grep -qF "cannot write the standard output" err.txt; then
    echo "ok   a full standard output"
  else
    echo "FAIL a full standard output: exit $got"; cat err.txt; failures=$((failures + 1))
  fi
fi

# Names with letters outside ASCII, as every user whose name has an accent meets them: a script in
# such a folder, the track it replays beside it, an output folder and a snapshot named so. Each
# must be found, and written, under the very name given (UTF-8 here on the Linux side, whatever
# the Windows build's code page). Only the Windows build draws. Wine reads the names of the Linux
# side in the locale's encoding.
LC_ALL=C.UTF-8
export LC_ALL
mkdir "flüge"
printf 'TICK18,ALTITUDE\n0,100\n1,200\n' >"flüge/spür.csv"
printf 'load tessory.gau\ngauge tessory\nreplay spür.csv\nsnapshot "bild-é.png"\ndump\n' >"flüge/é.scn"
if [ "${GAUGEHOST_NATIVE:-}" = 1 ]; then
  check "names with accents" 0 out "gauge tessory" -- --modules "$modules" --no-snapshots --out "ausgabe-ö" "flüge/é.scn"
else
  check "names with accents" 0 out "gauge tessory" -- --modules "$modules" --out "ausgabe-ö" "flüge/é.scn"
  if [ -f "ausgabe-ö/bild-é.png" ]; then
    echo "ok   a snapshot named with accents"
  else
    echo "FAIL a snapshot named with accents: ausgabe-ö holds: $(ls ausgabe-ö 2>&1)"; failures=$((failures + 1))
  fi
fi
[ -d "ausgabe-ö" ] || { echo "FAIL no output folder named ausgabe-ö: $(ls)"; failures=$((failures + 1)); }
# The folder is named as it is in what gaugehost tells of it.
mkdir "ausgabe-ö/data_log.txt"
printf 'load corvane.gau\ngauge us\nclick 55 9\nrun 1\n' >"flüge/aufnahme.scn"
check "a folder with accents in a notice" 0 err "ausgabe-ö, or keep the log already there" -- --modules "$modules" --out "ausgabe-ö" "flüge/aufnahme.scn"

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
