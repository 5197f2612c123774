#!/usr/bin/env bash
# Photographs the Linux program's question after a change (修改成功！…是否把pak文件修改为zip格式？)
# on the current X display, which is to have no window manager (xvfb-run gives one such): typing
# "zip" and Enter in a generated game folder with a backup, then the question's place.
# Usage: screenshot-qt.sh corvan-suffix OUTPUT_FOLDER
#   e.g. xvfb-run -a -s "-screen 0 1024x768x24" tools/screenshot-qt.sh build/linux/corvan-suffix docs
set -euo pipefail
program=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
tools=$(cd "$(dirname "$0")" && pwd)
source "$tools/../tests/support/x_windows.sh"
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$tools/make-game-folder.sh" "$work/game" --with-backup
"$program" "$work/game" &
pid=$!
window=$(wait_for_window --name Corvanpak)
for _ in $(seq 200); do
    [ "$(xdotool getwindowfocus)" = "$window" ] && break
    sleep 0.05
done
xdotool type --delay 50 zip
xdotool key Return
question=$(wait_for_window --name Tarrowby)

# The question alone: without a window manager it has no frame.
eval "$(xdotool getwindowgeometry --shell "$question")"
crop="${WIDTH}x$HEIGHT+$X+$Y"
previous=$work/previous.png
shot=$out/qt-question.png
for _ in $(seq 60); do
    sleep 0.5
    import -window root -crop "$crop" +repage "$shot"
    if [ -f "$previous" ] && compare -metric AE "$shot" "$previous" null: 2>/dev/null; then
        echo "$shot"
        exit 0
    fi
    cp "$shot" "$previous"
done
echo "the question did not settle in $shot" >&2
exit 1
