#!/usr/bin/env bash
# Photographs CorvanSuffix.exe under Wine's virtual desktop on the current X display, in a Chinese
# locale: the backup question of a first start, and the main window of a start with the backup
# already there.
# Usage: screenshot.sh CorvanSuffix.exe OUTPUT_FOLDER   (WINEPREFIX must be set)
set -euo pipefail
exe=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
tools=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
desktop=400x200
desktop_pid=

# Ends the program photographed, and waits for its virtual desktop, which Wine closes a second
# after the last program on it. Nothing else in the Wine session is touched: the Windows tests,
# this one among them, share that session (tests/wine/wine_session.cpp).
end_program() {
    [ -n "$desktop_pid" ] || return 0
    wine taskkill /f /im CorvanSuffix.exe >/dev/null 2>&1 || true
    timeout 20 tail --pid="$desktop_pid" -f /dev/null || kill "$desktop_pid" 2>/dev/null || true
    wait "$desktop_pid" 2>/dev/null || true
    desktop_pid=
}
trap 'end_program; rm -rf "$work"' EXIT

# The pictures show what a player's Chinese Windows shows, the message boxes' buttons 是 and 否
# among them: Wine takes its language from the locale. Where the system has no Chinese locale, one
# is compiled into the work folder (localedef, from the sources of Debian's locales package).
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
    mkdir -p "$work/locale"
    localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8"
    export LOCPATH=$work/locale
fi
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8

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
    (cd "$work/$name" && exec wine explorer /desktop=corvan,$desktop CorvanSuffix.exe) \
        >/dev/null 2>&1 </dev/null &
    desktop_pid=$!
    rm -f "$work/previous.png"
    wait_for_picture "$out/$name.png"
    end_program
    echo "$out/$name.png"
}

shoot backup-question ""
shoot window --with-backup
