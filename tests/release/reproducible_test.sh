#!/bin/sh
# The same bytes from any clone: two clones of the checkout's commit, in folders whose paths
# differ in name and length, each configured as the Windows build of the modules alone and built
# seconds apart (in parallel), must give byte-identical modules and modules' archive.
# Usage: reproducible_test.sh SOURCE_DIR WORK_DIR
set -eu
src=$1
work=$2
commit=$(git -C "$src" rev-parse HEAD)
echo "building commit $commit twice (uncommitted changes are left out)"

rm -rf "$work"
mkdir -p "$work/one" "$work/second/clone-in-a-deeper-folder"

# Clones the commit into $1 and builds its modules there, with the log in $1.log.
build() {
  if ! { git clone -q --no-checkout "$src" "$1" &&
         git -C "$1" checkout -q --detach "$commit" &&
         cd "$1" &&
         cmake --preset win32 -DGAUGES_MODULES_ONLY=ON &&
         cmake --build --preset win32 -j 4; } >"$1.log" 2>&1; then
    echo "build in $1 failed:" >&2
    tail -n 30 "$1.log" >&2
    return 1
  fi
}

start=$(date +%s)
build "$work/one/gauges" &
first=$!
sleep 3
build "$work/second/clone-in-a-deeper-folder/gauges" &
second=$!
status=0
wait "$first" || status=1
wait "$second" || status=1
[ "$status" -eq 0 ] || exit 1
echo "both built in $(($(date +%s) - start)) s"

a=$work/one/gauges/build/win32
b=$work/second/clone-in-a-deeper-folder/gauges/build/win32
version=$(head -n 1 "$src/VERSION")
for file in linked/brindel.gau linked/corvane.gau linked/tessory.gau \
            brindel.gau corvane.gau tessory.gau "dist/gauge-modules-$version.zip"; do
  if cmp "$a/$file" "$b/$file"; then
    echo "same: $file ($(wc -c <"$a/$file") bytes)"
  else
    echo "DIFFERENT: $file; the first differing bytes (offset, one, other):" >&2
    cmp -l "$a/$file" "$b/$file" | head -n 10 >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
