#!/bin/sh
# The release's guide followed as a Linux user follows it: both archives unpacked side by side,
# and every "wine gaugehost.exe" line of the guide's Linux commands run as written, in a Wine
# prefix of their own made the plain way (no font replacement: "Courier New" is missing there).
# Every picture they leave must be, byte for byte:
#   - the picture the same command leaves in the build's own prefix (where "Courier New" is
#     Liberation Mono by a font replacement), and
#   - for the real flight's pictures (demo-out/), the documentation's picture of that name in
#     docs/images/, where it has one: its demo pictures are make demo's of that flight,
#     and the chart and at least one snapshot must be among them (the hand-written flight's
#     pictures, in ramps-out/, have some of the same names).
# The plain prefix must have told once that "Courier New" is missing; the build's prefix never.
# Usage: linux_guide_test.sh SOURCE_DIR WORK_DIR WINE_RUN HOST_ARCHIVE MODULES_ARCHIVE
set -eu
src=$1
work=$2
wine_run=$3
host_archive=$4
modules_archive=$5

rm -rf "$work"
mkdir -p "$work/release"
(cd "$work/release" && unzip -q "$host_archive" && unzip -q "$modules_archive")
host_folder=$work/release/$(basename "$host_archive" .zip)
modules_folder=$work/release/$(basename "$modules_archive" .zip)
guide=$host_folder/README.txt

# The guide's Linux lines, the workbench's left out (it serves until stopped), MODULES the
# modules' folder.
grep '^  wine gaugehost\.exe ' "$guide" | grep -v ' serve ' |
  sed "s|MODULES|$modules_folder|g; s|^  wine |wine |" >"$work/commands"
if [ "$(wc -l <"$work/commands")" -lt 2 ]; then
  echo "the guide gives no Linux commands (lines '  wine gaugehost.exe ...'):" >&2
  cat "$guide" >&2
  exit 1
fi

WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINEDEBUG WINEDLLOVERRIDES

# Runs the commands in a copy of the release folder named $1, in the Wine prefix $2 (empty: the
# build's own, through its wine-run in place of wine, which sets its prefix); each command's
# standard error goes to $1.N.err.
follow() {
  cp -R "$host_folder" "$work/$1"
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    if [ -z "$2" ]; then line="'$wine_run' ${line#wine }"; fi
    if ! (cd "$work/$1" && export WINEPREFIX="$2" && sh -c "$line" >/dev/null \
      2>"$work/$1.$n.err"); then
      echo "failed in $1: $line" >&2
      cat "$work/$1.$n.err" >&2
      exit 1
    fi
  done <"$work/commands"
}

start=$(date +%s)
mkdir "$work/plain-prefix"
WINEPREFIX=$work/plain-prefix wineboot -i >/dev/null 2>&1
WINEPREFIX=$work/plain-prefix wineserver -w
echo "a plain Wine prefix made in $(($(date +%s) - start)) s"
follow plain "$work/plain-prefix"
WINEPREFIX=$work/plain-prefix wineserver -k || true
follow build ""

status=0
pictures=0
readme_pictures=0
for picture in $(cd "$work/plain" && find . -name '*.png' | sort); do
  pictures=$((pictures + 1))
  if ! cmp -s "$work/plain/$picture" "$work/build/$picture"; then
    echo "DIFFERENT from the build's prefix: $picture" >&2
    status=1
  fi
  readme=$src/docs/images/$(basename "$picture")
  if [ "${picture#./demo-out/}" != "$picture" ] && [ -f "$readme" ]; then
    readme_pictures=$((readme_pictures + 1))
    if cmp -s "$work/plain/$picture" "$readme"; then
      echo "same as the documentation's: $picture"
    else
      echo "DIFFERENT from the documentation's docs/images/$(basename "$picture"): $picture" >&2
      status=1
    fi
  fi
done
echo "$pictures pictures, $readme_pictures of them the documentation's"
[ -f "$work/plain/demo-out/data_log-chart.png" ] || {
  echo "the guide's commands drew no chart demo-out/data_log-chart.png" >&2
  status=1
}
[ "$readme_pictures" -ge 2 ] || {
  echo "fewer than two of the pictures are the documentation's" >&2
  status=1
}

# Each run that drew readouts in the plain prefix said once that "Courier New" is missing.
told=0
for err in "$work"/plain.*.err; do
  times=$(grep -c 'no "Courier New" font' "$err" || true)
  told=$((told + times))
  if [ "$times" -gt 1 ]; then
    echo "a run told the missing \"Courier New\" $times times, not once:" >&2
    cat "$err" >&2
    status=1
  fi
done
if [ "$told" -eq 0 ]; then
  echo "no run in the plain prefix told that \"Courier New\" is missing" >&2
  cat "$work"/plain.*.err >&2
  status=1
fi
if grep -l 'font' "$work"/build.*.err; then
  echo "a run in the build's prefix told of a font" >&2
  status=1
fi
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
