#!/usr/bin/env bash
# Regenerates corvan.ico (the application icon) from the SVG drawings in this
# directory. Each frame is rendered directly at its final size: 16, 24 and 32 px
# come from the pixel-tuned corvan-16/24/32.svg, 48 and 256 px from the full
# drawing corvan.svg. Every frame is stored as a 32-bit RGBA PNG, which Windows
# reads in icons since Vista at any size: the small frames take a fifth of the
# bytes their bitmaps took, and so of the program. ImageMagick's ICO writer
# stores frames under 256 px as bitmaps, so the file is put together here.
# The same tools give the same bytes: the PNGs keep no chunk but their pixels.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sizes=(16 24 32 48 256)

drawing_for() {
    case $1 in
    16 | 24 | 32) echo "corvan-$1.svg" ;;
    *) echo corvan.svg ;;
    esac
}

# The smallest of ImageMagick's PNG encodings of the frame (zlib level 9, each of its row
# filters and zlib strategies): 8-bit RGBA, with no chunk beside the pixels, so no date or name
# of this machine.
compress_frame() {
    local source=$1 target=$2 filter strategy candidate=$tmp/candidate.png
    for filter in 0 1 2 3 4 5; do
        for strategy in 0 1 2 3; do
            convert "$source" -strip -define png:exclude-chunks=all \
                -define png:compression-level=9 -define png:compression-filter=$filter \
                -define png:compression-strategy=$strategy "png32:$candidate"
            if [ ! -f "$target" ] || [ "$(stat -c %s "$candidate")" -lt "$(stat -c %s "$target")" ]; then
                mv "$candidate" "$target"
            fi
        done
    done
}

# A number as little-endian bytes: le VALUE BYTES.
le() {
    local value=$1 count=$2 i
    for ((i = 0; i < count; i++)); do
        printf '%b' "\\x$(printf %02x $(((value >> (8 * i)) & 255)))"
    done
}

for size in "${sizes[@]}"; do
    rsvg-convert -w "$size" -h "$size" "$(drawing_for "$size")" -o "$tmp/drawn-$size.png"
    compress_frame "$tmp/drawn-$size.png" "$tmp/$size.png"
done

# The icon file: its header, one 16-byte entry per frame (width and height 0 mean 256; one
# plane, 32 bits per pixel; the frame's length and offset), then the frames in the same order.
{
    le 0 2
    le 1 2
    le ${#sizes[@]} 2
    offset=$((6 + 16 * ${#sizes[@]}))
    for size in "${sizes[@]}"; do
        length=$(stat -c %s "$tmp/$size.png")
        le $((size % 256)) 1
        le $((size % 256)) 1
        le 0 2
        le 1 2
        le 32 2
        le "$length" 4
        le "$offset" 4
        offset=$((offset + length))
    done
    for size in "${sizes[@]}"; do
        cat "$tmp/$size.png"
    done
} >"$tmp/corvan.ico"
mv "$tmp/corvan.ico" corvan.ico
