#!/bin/sh
# Draws the cockpit's icons (web/cockpit-192.png, web/cockpit-512.png: a tablet's home screen and
# the web app manifest show them) from corvane's own artwork: the US panel's last column, its
# readout boxes, labels and the green USA tag, on the panel's grey, scaled up pixel for pixel.
#
#   scripts/cockpit-icons.sh [BUILD]   BUILD: a native build folder (default build/native), whose
#                                      corvane.bitmaps/1000.bmp artgen drew
#
# Run it again when the US panel's artwork changes, and commit the two files.
set -eu
cd "$(dirname "$0")/.."
panel="${1:-build/native}/corvane.bitmaps/1000.bmp"
[ -f "$panel" ] || { echo "cockpit-icons: no $panel (cmake --build --preset native draws it)" >&2; exit 1; }
for size in 192 512; do
  # No dates or other metadata: the same artwork gives the same bytes.
  convert "$panel" -crop 60x56+448+29 +repage -background 'rgb(99,99,99)' -gravity center \
    -extent 64x64 -filter point -resize "${size}x${size}" -strip \
    -define png:exclude-chunks=date,time,tEXt,zTXt "PNG24:web/cockpit-$size.png"
done
echo "cockpit-icons: wrote web/cockpit-192.png and web/cockpit-512.png"
