#!/bin/sh
# gaugehost --version prints the project's version, the kind of build it is and the commit of
# the checkout it was built from, as git tells it now (so a build that missed a new commit fails).
# Usage: version_test.sh SOURCE_DIR BUILD_KIND GAUGEHOST_COMMAND...
set -eu
src=$1
kind=$2
shift 2

top=$(git -C "$src" rev-parse --show-toplevel 2>/dev/null || true)
if [ -n "$top" ] && [ "$(realpath "$top")" = "$(realpath "$src")" ] &&
  head=$(git -C "$src" rev-parse --short=12 HEAD 2>/dev/null); then
  if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
    head="$head+changes"
  fi
else
  head=unknown
fi
expected=$(printf 'gaugehost %s\nbuild: %s\ncommit: %s' "$(head -n 1 "$src/VERSION")" "$kind" "$head")

# Wine's console may end lines in CR LF.
actual=$("$@" --version | tr -d '\r')
if [ "$actual" != "$expected" ]; then
  printf 'gaugehost --version printed:\n%s\nexpected:\n%s\n' "$actual" "$expected" >&2
  exit 1
fi
echo "$actual"
