#!/usr/bin/env bash
# Regenerates corvan.ico (the application icon) from the SVG drawings in this
# directory. Each frame is rendered directly at its final size: 16, 24 and 32 px
# come from the pixel-tuned corvan-16/24/32.svg, 48 and 256 px from the full
# drawing corvan.svg. Frames are 32-bit RGBA; the 256 px frame is stored as PNG.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for size in 16 24 32; do
    rsvg-convert -w "$size" -h "$size" "corvan-$size.svg" -o "$tmp/$size.png"
done
for size in 48 256; do
    rsvg-convert -w "$size" -h "$size" corvan.svg -o "$tmp/$size.png"
done

convert "$tmp"/{16,24,32,48,256}.png corvan.ico
