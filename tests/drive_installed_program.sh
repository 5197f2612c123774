#!/usr/bin/env bash
# Works the installed corvan-suffix as a player would, on the current X display, with xdotool:
#   1. --version prints the version;
#   2. started with a generated game folder as its argument (from another folder): it offers the
#      backup (Yes), confirms it, shows "pak"; typing "zip", pressing the button and answering
#      Yes writes "zip" into Corvan.exe and renames every .pak archive to .zip;
#   3. started from inside that folder without an argument: it shows "zip";
#   4. started from a folder without the game: the folder chooser comes up; cancelling it shows
#      the missing-game notice, and OK ends the program with status 0.
# The suffix box is read the way a player would copy it: select all, Ctrl+C, read the clipboard.
# Usage: drive_installed_program.sh VERSION MAKE_GAME_FOLDER_SCRIPT WORK_FOLDER
set -euo pipefail
version=$1
make_game_folder=$2
work=$3
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../src/patcher/suffix_field.env"
main_title=Corvanpak       # Corvanpak文件更改器
prompt_title=Tarrowby      # Tarrowby提示！
chooser_title='Corvan\.exe'  # 请选择Corvan.exe所在的文件夹

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The id of the one visible window whose title matches, once it is there (up to 20 s).
wait_for_window() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1) ||
        fail "no window named like '$1' appeared"
    echo "$id"
}

wait_until_gone() {
    for _ in $(seq 100); do
        xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
        xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.2
    done
    fail "window $1 stayed"
}

# Presses a key in the window: its default button for Return, Cancel for Escape.
press_in() {
    xdotool windowfocus --sync "$1"
    xdotool key --clearmodifiers "$2"
}

answer_prompt() {
    local id
    id=$(wait_for_window "$prompt_title")
    press_in "$id" Return
    wait_until_gone "$id"
}

# Clicks at a point of the window's client area (the places of the Windows window, at 96 DPI).
click_in() {
    xdotool mousemove --sync --window "$1" "$2" "$3" click 1
}

suffix_box_text() {
    local id=$1
    click_in "$id" 90 19       # the suffix box's text
    press_in "$id" ctrl+a
    xdotool key --clearmodifiers ctrl+c
    sleep 0.3
    xclip -o -selection clipboard 2>/dev/null || true
}

field_is() {
    local expected=$1
    cmp -s <(head -c $((suffix_offset + 4)) "$game/Corvan.exe" | tail -c 4) \
        <(printf '%s\0' "$expected")
}

stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

echo "--- corvan-suffix --version"
[ "$(corvan-suffix --version)" = "corvan-suffix $version" ] ||
    fail "--version printed '$(corvan-suffix --version)'"

echo "--- the game folder as the argument"
game=$work/我的游戏/Corvan
"$make_game_folder" "$game"
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && exec corvan-suffix "$game") &
program=$!
answer_prompt                          # 本文件将修改Corvan.exe文件，是否备份？ Yes
answer_prompt                          # 备份成功！ OK
window=$(wait_for_window "$main_title")
[ -f "$game/Corvan.exe.备份" ] || fail "no backup after answering Yes"
text=$(suffix_box_text "$window")
[ "$text" = pak ] || fail "the window shows '$text', not pak"
click_in "$window" 90 19
press_in "$window" ctrl+a
xdotool type --delay 50 zip
click_in "$window" 161 18              # 确定修改
answer_prompt                          # 修改成功！…是否把pak文件修改为zip格式？ Yes
field_is zip || fail "Corvan.exe does not hold zip"
for archive in data sound 地图; do
    [ -f "$game/$archive.zip" ] && [ ! -e "$game/$archive.pak" ] || fail "$archive.pak not renamed"
done
text=$(suffix_box_text "$window")
[ "$text" = zip ] || fail "after the change the window shows '$text'"
stop "$program"
echo "shows pak, changes to zip, renames the archives"

echo "--- started from inside the game folder"
(cd "$game" && exec corvan-suffix) &
program=$!
window=$(wait_for_window "$main_title")
text=$(suffix_box_text "$window")
[ "$text" = zip ] || fail "the window shows '$text', not zip"
stop "$program"
echo "shows zip"

echo "--- started from a folder without the game"
(cd "$work/elsewhere" && exec corvan-suffix) &
program=$!
chooser=$(wait_for_window "$chooser_title")
press_in "$chooser" Escape
answer_prompt                          # 请将此补丁与Corvan.exe文件放至同一目录！ OK
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "ended with status $status after the cancelled chooser"
echo "the chooser comes up; cancelled, the notice ends the program"
echo "PASS"
