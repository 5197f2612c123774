#!/usr/bin/env bash
# The window's icon as the desktop gets it, on an X display (run under xvfb-run): under Wine the
# main window hands its small icon (the caption's) and its large one (the taskbar's and the window
# switcher's) to X as _NET_WM_ICON. Each must be there and be the icon file's frame of its size,
# pixel for pixel: the frame drawn for that size, read in full with its transparency, not another
# frame scaled or a blank. ImageMagick reads the frames from the icon file for the comparison.
# Usage: check_window_icon.sh WINE_RUN CORVANSUFFIX_EXE ICON_FILE
#   (WINEPREFIX set, as by the test preset)
set -euo pipefail
wine_run=$1
windows_program=$2
icon_file=$3
export LC_ALL=C.UTF-8
: "${WINEPREFIX:?set WINEPREFIX to the prefix of the build tree}"
source "$(dirname "$0")/support/game_checks.sh"
source "$(dirname "$0")/support/x_windows.sh"
work=$(mktemp -d)
pids=()

cleanup() {
    end_programs KILL "${pids[@]}"
    rm -rf "$work"
}
trap cleanup EXIT

# A game folder with its backup, so that the main window comes up without a question.
game=$work/game
make_small_game_folder "$game"
cp "$windows_program" "$game/CorvanSuffix.exe"

"$wine_run" "$game/CorvanSuffix.exe" >"$work/program.out" 2>&1 &
pids+=($!)
window=$(wait_for_window --name Corvanpak) || fail "no main window: $(cat "$work/program.out")"

# The icons as one list of numbers: width, height, then one ARGB number per pixel, for each icon.
# Wine may set the property just after it shows the window.
icons=()
for _ in $(seq 50); do
    read -r -a icons < <(xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON |
        sed -n 's/^_NET_WM_ICON = //p' | tr -d ',')
    [[ ${#icons[@]} -gt 0 ]] && break
    sleep 0.1
done
[[ ${#icons[@]} -gt 0 ]] || fail "the window gives X no icon"

# The pixels of the icon file's frame of the given width, as ARGB numbers; nothing without one.
frame_pixels() {
    local index
    index=$(identify -format '%w\n' "$icon_file" | grep -nx "$1" | head -n 1 | cut -d: -f1)
    [[ -n $index ]] || return 0
    convert "${icon_file}[$((index - 1))]" -depth 8 rgba:- | od -An -v -tu1 -w4 |
        awk '{ printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }'
}

sizes=()
at=0
while ((at < ${#icons[@]})); do
    width=${icons[at]} height=${icons[at + 1]}
    count=$((width * height))
    sizes+=("${width}x$height")
    expected=$(frame_pixels "$width")
    [[ -n $expected ]] || fail "the window gives a ${width}x$height icon; the icon file has no such frame"
    shown=$(printf '%s\n' "${icons[@]:at+2:count}")
    if [[ $shown != "$expected" ]]; then
        first=$(cmp <(echo "$shown") <(echo "$expected") | sed -n 's/.* line \([0-9]*\)$/\1/p' || true)
        fail "the ${width}x$height icon differs from its frame, first at pixel $((first - 1))"
    fi
    at=$((at + 2 + count))
done
for needed in 16x16 32x32; do
    [[ " ${sizes[*]} " == *" $needed "* ]] || fail "no $needed icon among ${sizes[*]}"
done
echo "the window's icons ${sizes[*]} are the icon file's frames: ok"
