#!/bin/sh
# Makes the release in dist/ from the Windows build (make release builds it first): the
# archives that build made, the changelog, and SHA256SUMS of them all. Then checks it as a user
# would: each archive unpacked into a scratch folder, its own SHA256SUMS checked there, and its
# modules and gaugehost.exe compared byte for byte with the files in build/win32 that the tests
# load and run (the modules there are themselves unpacked from the modules' archive).
set -eu
cd "$(dirname "$0")/.."
version=$(head -n 1 VERSION)
build=build/win32
modules=gauge-modules-$version
host=gaugehost-$version-windows

if ! grep -q "^## $version\b" CHANGELOG.md; then
  echo "release: CHANGELOG.md says nothing of version $version" >&2
  exit 1
fi
commit=$("$build/wine-run" "$build/gaugehost.exe" --version | tr -d '\r' | sed -n 's/^commit: //p')
case $commit in
  *+changes | unknown) echo "release: note: built from $commit, not from a clean commit" >&2 ;;
esac

rm -rf dist
mkdir dist
cp "$build/dist/$modules.zip" "$build/dist/$host.zip" CHANGELOG.md dist/
(cd dist && sha256sum "$modules.zip" "$host.zip" CHANGELOG.md >SHA256SUMS)

check=$build/release-check
rm -rf "$check"
mkdir -p "$check"
for archive in "$modules" "$host"; do
  unzip -q -d "$check" "dist/$archive.zip"
  (cd "$check/$archive" && sha256sum -c --quiet SHA256SUMS)
done
for file in "$modules/brindel.gau" "$modules/corvane.gau" "$modules/tessory.gau" "$host/gaugehost.exe"; do
  cmp "$check/$file" "$build/$(basename "$file")"
done
rm -rf "$check"

echo "release $version (commit $commit) in dist/:"
cat dist/SHA256SUMS
