#!/bin/sh
# Writes the pictures of the README and docs/ into docs/images/, each under its own file's name:
# the demo's snapshots and chart (make demo has run scripts/demo.sh into demo-out/), and the
# screenshots of the workbench, its developer's tools and the cockpit that the Windows build's
# browser tests take beside build/win32/workbench.png. The list below is every picture a page may
# show; a test (DocsPicturesAndLinks) holds the pages' pictures to it, and each of its files to
# the code that writes it.
# Usage: docs-images.sh          run the browser tests that take the screenshots, then copy
#        docs-images.sh --list   print the files it copies, one a line
set -eu
cd "$(dirname "$0")/.."

pictures="
demo-out/corvane-us-steep-turn.png
demo-out/corvane-us-stall-warning.png
demo-out/corvane-gr-steep-turn.png
demo-out/corvane-kt-stall-warning.png
demo-out/gforce-steep-turn.png
demo-out/radar_alt-climbing.png
demo-out/tessory-flight-time.png
demo-out/brindel-takeoff-power.png
demo-out/data_log-chart.png
build/win32/workbench.png
build/win32/workbench-pinned.png
build/win32/workbench-chart-model.png
build/win32/workbench-window-and-snapshot.png
build/win32/workbench-console.png
build/win32/workbench-390.png
build/win32/workbench-live.png
build/win32/devtools-console.png
build/win32/devtools-elements.png
build/win32/devtools-side-by-side.png
build/win32/workbench-cockpit-landscape.png
build/win32/workbench-cockpit-portrait.png
"

if [ "${1:-}" = --list ]; then
  for p in $pictures; do echo "$p"; done
  exit 0
fi
[ $# -eq 0 ] || {
  echo "usage: docs-images.sh [--list]" >&2
  exit 2
}

# The screenshots: taken afresh, so that none is left from an older run.
rm -f build/win32/workbench*.png build/win32/devtools-*.png
scripts/test-win32.sh -R '^serve_(workbench|workbench_host|properties|pictures|devtools|cockpit)$'
mkdir -p docs/images
for p in $pictures; do
  [ -f "$p" ] || {
    echo "docs-images: nothing wrote $p" >&2
    exit 1
  }
  cp "$p" docs/images/
done
# A picture no page may show any more goes.
for f in docs/images/*; do
  name=$(basename "$f")
  echo "$pictures" | grep -q "/$name\$" || rm -f "$f"
done
echo "docs-images: $(echo "$pictures" | grep -c .) pictures in docs/images/"
