#!/bin/sh
# Runs every speed measurement (scripts/bench.sh on the bench and Windows builds, then
# scripts/bench-workbench.sh in both builds), shows their output as it comes, and writes it into
# PAGE, a Markdown page with the commit, the date, the machine's processor and its load. The page
# is written only when both runs succeed; a run that fails leaves the page as it was.
# Usage: speed-figures.sh PAGE   (the builds must be built: make bench builds them first)
set -eu
cd "$(dirname "$0")/.."
page=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

commit=$(git rev-parse --short=12 HEAD 2>/dev/null || echo unknown)
if [ "$commit" != unknown ] && ! git diff --quiet HEAD -- 2>/dev/null; then
  commit="$commit+changes"
fi
processor=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
cores=$(nproc)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
began=$(date -u '+%Y-%m-%d %H:%M UTC')

# Each run's output, shown as it comes and kept; the run's own status, not tee's.
run() {
  out=$1
  shift
  { "$@" || echo $? >"$out.failed"; } | tee "$out"
  [ ! -f "$out.failed" ]
}
run "$work/bench.txt" scripts/bench.sh build/bench build/win32
run "$work/workbench.txt" scripts/bench-workbench.sh
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

{
  echo "# Speed figures"
  echo
  echo "Written by \`make bench\` (\`scripts/speed-figures.sh\`); every figure below comes from"
  echo "that one run. What each figure is, and its goal, is on [Speed](speed.md)."
  echo
  echo "| | |"
  echo "|---|---|"
  echo "| commit | \`$commit\` |"
  echo "| date | $began |"
  echo "| processor | $processor, $cores cores |"
  echo "| load average (1, 5, 15 min) | $load_before at the start, $load_after at the end |"
  echo
  echo "## The gauges, replays, a chart and the lock under Wine"
  echo
  echo '```'
  cat "$work/bench.txt"
  echo '```'
  echo
  echo "## The workbench"
  echo
  echo '```'
  grep -v '^$' "$work/workbench.txt"
  echo '```'
} >"$page.partial"
mv "$page.partial" "$page"
echo "speed-figures: written to $page"
