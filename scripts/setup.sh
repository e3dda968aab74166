#!/bin/sh
# Installs what the builds need, once. Quiet when everything is already there.
# Debian packages: the MinGW-w64 i686 cross compiler, Wine with its 32-bit runtime (needs the
# i386 architecture), the Liberation fonts that stand in for "Courier New" under Wine,
# ImageMagick for looking at snapshots; CMake, Ninja, g++ and GoogleTest's sources for the
# builds; clang with its sanitizer and libFuzzer runtimes for the fuzzer; Google Benchmark and
# valgrind for the benchmarks; the locale sources for tests under a decimal-comma locale.
# gaugehost serve: nlohmann-json, zlib for both builds, dpkg-dev and a deb-src entry for the
# HTTP library's single header (scripts/fetch-httplib.sh). The browser tests: node and npm, and
# chromium, the browser they drive; zbar-tools, whose zbarimg reads back the QR codes serve
# prints. Releases: Python's pefile for the test that reads the version resources back, unzip for
# checking the archives.
set -eu

packages="g++-mingw-w64-i686 wine wine32:i386 fonts-liberation imagemagick cmake ninja-build g++ clang
libclang-rt-14-dev googletest libbenchmark-dev valgrind locales nlohmann-json3-dev zlib1g-dev
libz-mingw-w64-dev dpkg-dev chromium zbar-tools python3-pefile unzip"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# node and npm may come from elsewhere than Debian (they often do): only their absence counts.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"

# Source packages of the suites the machine installs from, for apt-get source.
has_deb_src() {
  grep -qsE '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}
need_src=""
has_deb_src || need_src=yes
[ -z "$missing" ] && [ -z "$need_src" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
if [ -n "$need_src" ]; then
  echo "setup: adding deb-src entries for Debian's suites"
  {
    # deb822 files: every Debian paragraph again, as Types: deb-src.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /Types:[^\n]*deb/ && /URIs:[^\n]*debian/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done
    # one-line lists: every Debian deb line again, as deb-src.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      sed -n 's/^[[:space:]]*deb[[:space:]]\(.*debian.*\)$/deb-src \1/p' "$f"
    done
  } >/tmp/gauges-deb-src.$$
  if grep -q . /tmp/gauges-deb-src.$$; then
    if grep -q '^deb-src ' /tmp/gauges-deb-src.$$; then
      $sudo cp /tmp/gauges-deb-src.$$ /etc/apt/sources.list.d/gauges-deb-src.list
    else
      $sudo cp /tmp/gauges-deb-src.$$ /etc/apt/sources.list.d/gauges-deb-src.sources
    fi
  else
    echo "setup: no Debian entry in the apt sources to add deb-src entries for" >&2
  fi
  rm -f /tmp/gauges-deb-src.$$
fi
[ -n "$missing" ] && echo "setup: installing$missing"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
if [ -n "$missing" ]; then
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
