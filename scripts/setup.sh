#!/bin/sh
# Installs what the builds need, once. Quiet when everything is already there.
# Debian packages: the MinGW-w64 i686 cross compiler, Wine with its 32-bit runtime (needs the
# i386 architecture), the Liberation fonts that stand in for "Courier New" under Wine,
# ImageMagick for looking at snapshots; CMake, Ninja, g++ and GoogleTest's sources for the
# builds; clang with its sanitizer and libFuzzer runtimes for the fuzzer; Google Benchmark and
# valgrind for the benchmarks; the locale sources for tests under a decimal-comma locale.
set -eu

packages="g++-mingw-w64-i686 wine wine32:i386 fonts-liberation imagemagick cmake ninja-build g++ clang
libclang-rt-14-dev googletest libbenchmark-dev valgrind locales"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "setup: installing$missing"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
