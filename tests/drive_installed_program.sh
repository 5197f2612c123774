#!/usr/bin/env bash
# Works the installed corvan-suffix as a player would, on the current X display, with xdotool:
#   1. --version prints the version;
#   2. started with a generated game folder as its argument (from another folder): it offers the
#      backup (Yes), confirms it, shows "pak", centred on the screen; then with the keyboard only:
#      the focus is in the box with its text selected, so typing "zip" replaces it; Enter asks
#      (with Qt's Chinese texts loaded) and Yes writes "zip" into Corvan.exe and renames every
#      .pak archive to .zip; the box has the focus again; Tab and Shift+Tab move between the box
#      and the button (Space on the button tells that "zip" needs no change; Esc closes that
#      notice); a typed "中" or "." is refused; Esc ends the program with status 0;
#   3. started with the path of Corvan.exe, as "Open with" on it does: it shows "zip";
#   4. started from inside that folder without an argument: it shows "zip";
#   5. started from a folder without the game: the folder chooser comes up; cancelling it shows
#      the missing-game notice, and OK ends the program with status 0.
# Keys go to the window with the keyboard focus, as the keyboard's do. The suffix box is read the
# way a player would copy it: select all, Ctrl+C, read the clipboard.
# Usage: drive_installed_program.sh VERSION MAKE_GAME_FOLDER_SCRIPT WORK_FOLDER
set -euo pipefail
version=$1
make_game_folder=$2
work=$3
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../src/patcher/suffix_field.env"
source "$(dirname "$0")/support/x_windows.sh"
main_title=Corvanpak       # Corvanpak文件更改器
prompt_title=Tarrowby      # Tarrowby提示！
chooser_title='Corvan\.exe'  # 请选择Corvan.exe所在的文件夹

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Clicks at a point of the window's client area (the places of the Windows window, at 96 DPI).
click_in() {
    xdotool mousemove --sync --window "$1" "$2" "$3" click 1
}

# The text of the focused control as Ctrl+A, Ctrl+C copy it; empty when nothing is copied (the
# focus is not in a text field) within 5 s.
copy_focused_text() {
    local text
    printf 'nothing copied' | xclip -i -selection clipboard
    xdotool key --clearmodifiers ctrl+a ctrl+c
    for _ in $(seq 100); do
        text=$(xclip -o -selection clipboard 2>/dev/null) || text=
        [ "$text" != 'nothing copied' ] && { echo "$text"; return 0; }
        sleep 0.05
    done
}

suffix_box_text() {
    click_in "$1" 90 19        # the suffix box's text
    copy_focused_text
}

# The window's middle is the screen's, to a pixel.
expect_centred() {
    local WINDOW X Y WIDTH HEIGHT SCREEN screen_width screen_height
    eval "$(xdotool getwindowgeometry --shell "$1")"
    read -r screen_width screen_height < <(xdotool getdisplaygeometry)
    if (((2 * X + WIDTH - screen_width) ** 2 > 4 || (2 * Y + HEIGHT - screen_height) ** 2 > 4)); then
        fail "the window is at $X,$Y (${WIDTH}x$HEIGHT), not centred on ${screen_width}x$screen_height"
    fi
}

# True while the program has Qt's Chinese translation open: Qt maps the file it loaded.
has_chinese_qt_texts() {
    grep -q '/qtbase_zh_CN\.qm$' "/proc/$1/maps"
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
window=$(wait_for_titled "$main_title")
[ -f "$game/Corvan.exe.备份" ] || fail "no backup after answering Yes"
expect_centred "$window"
echo "centred on the screen"

wait_for_focus "$window"
xdotool type --delay 50 zip            # replaces the selected "pak"
xdotool key Return
question=$(wait_for_titled "$prompt_title")  # 修改成功！…是否把pak文件修改为zip格式？
has_chinese_qt_texts "$program" || fail "the question's buttons are not in Chinese"
wait_for_focus "$question"
xdotool key Return                     # Yes
wait_until_gone "$question"
field_is zip || fail "Corvan.exe does not hold zip"
for archive in data sound 地图; do
    [ -f "$game/$archive.zip" ] && [ ! -e "$game/$archive.pak" ] || fail "$archive.pak not renamed"
done
echo "typing zip and Enter ask; Yes changes to zip and renames the archives"

wait_for_focus "$window"
text=$(copy_focused_text)
[ "$text" = zip ] || fail "after the question the focus is not in the box (copied '$text')"
echo "after the question the window has the focus, in the box"

xdotool key Tab shift+Tab
text=$(copy_focused_text)
[ "$text" = zip ] || fail "Tab, Shift+Tab did not come back to the box (copied '$text')"
xdotool key Tab space                  # the button, when it has the focus
notice=$(wait_for_titled "$prompt_title")  # Corvan.exe记着的后缀已经是zip，不用修改。
wait_for_focus "$notice"
xdotool key Escape                     # closes it, as OK does
wait_until_gone "$notice"
field_is zip || fail "Corvan.exe no longer holds zip"
wait_for_focus "$window"
xdotool key shift+Tab
text=$(copy_focused_text)
[ "$text" = zip ] || fail "Shift+Tab from the button did not reach the box (copied '$text')"
echo "Tab and Shift+Tab move between the box and the button"

xdotool key ctrl+a
xdotool type --delay 50 '中.'
text=$(copy_focused_text)
[ "$text" = zip ] || fail "typing 中 and . changed the box to '$text'"
echo "a typed 中 or . is refused"

xdotool key Escape
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "Esc ended the program with status $status"
echo "Esc ends the program with status 0"

# Starts the program in FOLDER with ARGS and expects the game's window to show zip:
# expect_zip_when_started_in FOLDER [ARGS...]
expect_zip_when_started_in() {
    local folder=$1
    shift
    (cd "$folder" && exec corvan-suffix "$@") &
    program=$!
    window=$(wait_for_titled "$main_title")
    text=$(suffix_box_text "$window")
    [ "$text" = zip ] || fail "the window shows '$text', not zip"
    stop "$program"
    echo "shows zip"
}

echo "--- started with the path of Corvan.exe"
expect_zip_when_started_in "$work/elsewhere" "$game/Corvan.exe"

echo "--- started from inside the game folder"
expect_zip_when_started_in "$game"

echo "--- started from a folder without the game"
(cd "$work/elsewhere" && exec corvan-suffix) &
program=$!
chooser=$(wait_for_titled "$chooser_title")
press_in "$chooser" Escape
answer_prompt                          # 请将此补丁与Corvan.exe文件放至同一目录！ OK
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "ended with status $status after the cancelled chooser"
echo "the chooser comes up; cancelled, the notice ends the program"
echo "PASS"
