#!/bin/sh
# Puts the single-header HTTP library (cpp-httplib) that gaugehost serve is built with into
# DEST/httplib/httplib.h, once: the header from Debian's source package, with Debian's patches
# applied. Debian's binary package is the split form (a short header and a Linux library), which
# cannot serve the MinGW build; the source package's single header serves both builds.
# Needs a deb-src entry for the running suite (scripts/setup.sh adds one) and dpkg-dev.
# Usage: fetch-httplib.sh DEST
set -eu
dest=$1
mkdir -p "$dest"
exec 9>"$dest/httplib.lock"
flock 9
# The version of the source package the suite has; the header is fetched again when it changes.
version=$(apt-cache showsrc cpp-httplib 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1)
if [ -z "$version" ]; then
  if [ -f "$dest/httplib/httplib.h" ]; then exit 0; fi  # offline, but fetched before
  echo "fetch-httplib: no source package cpp-httplib: is there a deb-src entry? (make setup)" >&2
  exit 1
fi
if [ -f "$dest/httplib/httplib.h" ] && [ "$(cat "$dest/httplib/VERSION" 2>/dev/null)" = "$version" ]; then
  exit 0
fi
work="$dest/httplib-source"
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get source -qq "cpp-httplib=$version" >/dev/null 2>&1) || {
  echo "fetch-httplib: apt-get source cpp-httplib=$version failed" >&2
  exit 1
}
header=$(find "$work" -maxdepth 2 -name httplib.h | head -n 1)
if [ -z "$header" ]; then
  echo "fetch-httplib: the source package has no httplib.h" >&2
  exit 1
fi
mkdir -p "$dest/httplib"
cp "$header" "$dest/httplib/httplib.h.partial"
cp "$(dirname "$header")/LICENSE" "$dest/httplib/LICENSE"
mv "$dest/httplib/httplib.h.partial" "$dest/httplib/httplib.h"
echo "$version" >"$dest/httplib/VERSION"
rm -rf "$work"
