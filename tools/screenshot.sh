#!/usr/bin/env bash
# Photographs CorvanSuffix.exe under Wine's virtual desktop on the current X display: the backup
# question of a first start, and the main window of a start with the backup already there.
# Usage: screenshot.sh CorvanSuffix.exe OUTPUT_FOLDER   (WINEPREFIX must be set)
set -euo pipefail
exe=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
tools=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
desktop=400x200

# Waits until the desktop shows more than its plain background and has stopped changing.
wait_for_picture() {
    local shot=$1 previous=$work/previous.png
    for _ in $(seq 60); do
        sleep 0.5
        import -window root -crop "$desktop+0+0" +repage "$shot"
        if [ "$(convert "$shot" -format %k info:)" -gt 8 ] && [ -f "$previous" ] &&
            compare -metric AE "$shot" "$previous" null: 2>/dev/null; then
            return 0
        fi
        cp "$shot" "$previous"
    done
    echo "no picture appeared in $shot" >&2
    return 1
}

shoot() {
    local name=$1 shift_args=$2
    "$tools/make-game-folder.sh" "$work/$name" $shift_args
    cp "$exe" "$work/$name/"
    (cd "$work/$name" && wine explorer /desktop=corvan,$desktop CorvanSuffix.exe >/dev/null 2>&1 &)
    rm -f "$work/previous.png"
    wait_for_picture "$out/$name.png"
    wineserver -k 2>/dev/null || true
    sleep 1
    echo "$out/$name.png"
}

shoot backup-question ""
shoot window --with-backup
