#!/bin/sh
# Installs the npm packages that SRC/package-lock.json pins into DEST/node_modules, once per
# version of the lock file, without running any package's install scripts (so nothing downloads
# a browser or a binary of its own).
# Usage: npm-install.sh SRC DEST
set -eu
src=$1
dest=$2
mkdir -p "$dest"
exec 9>"$dest/.npm.lock"
flock 9
stamp="$dest/.installed"
want=$(cat "$src/package.json" "$src/package-lock.json" | sha256sum | cut -d' ' -f1)
if [ -d "$dest/node_modules" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then exit 0; fi
cp "$src/package.json" "$src/package-lock.json" "$dest/"
(cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null) || {
  echo "npm-install: npm ci in $dest failed" >&2
  exit 1
}
echo "$want" >"$stamp"
