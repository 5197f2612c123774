#!/usr/bin/env bash
# One corvan-suffix per game folder, on an X display (run under xvfb-run), worked with xdotool:
#   1. tools on two folders both run;
#   2. a second start on the first folder, through a link to it, ends with status 0 without a
#      window of its own and gives the input focus to the first tool's window;
#   3. after the first tool is killed (its lock goes with it, its socket stays behind), a new tool
#      on the folder runs, and a second start hands over to it;
#   4. while another process holds Corvan.exe open, as a game under Wine does, a change to "zip"
#      is refused with a prompt, and the field keeps "pak" and the archive its name.
# Usage: check_one_tool_per_folder.sh CORVAN_SUFFIX
set -euo pipefail
program=$1
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../../src/patcher/suffix_field.env"
work=$(mktemp -d)
pids=()
# The tools' sockets go to a runtime folder of the test's own, removed with it.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A game folder with its backup, so that no question comes at the start.
make_game_folder() {
    mkdir "$1"
    head -c $((suffix_offset + 64)) /dev/zero >"$1/Corvan.exe"
    printf 'pak\0' | dd of="$1/Corvan.exe" bs=1 seek=$suffix_offset conv=notrunc status=none
    cp "$1/Corvan.exe" "$1/Corvan.exe.备份"
}

# Starts the tool on a folder; its window id goes to the named variable, its pid to $pids.
start_tool() {
    "$program" "$2" &
    pids+=($!)
    local id
    id=$(timeout 20 xdotool search --all --sync --onlyvisible --pid $! --name Corvanpak | head -n 1) ||
        fail "no window for $2"
    printf -v "$1" '%s' "$id"
}

# A second start on the folder: it must end by itself, with status 0, and leave the focus on
# the window given.
second_start_hands_over_to() {
    local folder=$1 first=$2 status=0
    timeout 20 "$program" "$folder" || status=$?
    [[ $status == 0 ]] || fail "the second start on $folder ended with status $status"
    local focus
    for _ in $(seq 50); do
        focus=$(xdotool getwindowfocus)
        [[ $focus == "$first" ]] && return 0
        sleep 0.1
    done
    fail "the focus is on window $focus, not on the first tool's window $first"
}

make_game_folder "$work/one"
echo data >"$work/one/data.pak"
make_game_folder "$work/two"
ln -s "$work/one" "$work/link"

start_tool first "$work/one"
start_tool other "$work/two"
xdotool windowfocus --sync "$other"

second_start_hands_over_to "$work/link" "$first"
[[ $(xdotool search --onlyvisible --name Corvanpak | wc -l) == 2 ]] ||
    fail "a second window came up"

kill -KILL "${pids[0]}"
wait "${pids[0]}" 2>/dev/null || true
start_tool renewed "$work/one"
xdotool windowfocus --sync "$other"
second_start_hands_over_to "$work/one" "$renewed"

# The suffix box and the button at their places in the window, at 96 DPI.
xdotool mousemove --sync --window "$renewed" 90 19 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type zip
sleep 300 <"$work/one/Corvan.exe" &
pids+=($!)
xdotool mousemove --sync --window "$renewed" 161 18 click 1
prompt=$(timeout 20 xdotool search --sync --onlyvisible --name Tarrowby | head -n 1) ||
    fail "no warning came"
# The prompt's text cannot be read from outside here (Qt offers no copy of a message box on X);
# the offscreen test QtWindowOnGame.ARunningGameIsToldAndNothingChanges reads it.
xdotool windowfocus --sync "$prompt"
xdotool key --clearmodifiers Return
[[ -e $work/one/data.pak ]] || fail "the archive was renamed while Corvan.exe was held"
cmp -s <(head -c $((suffix_offset + 4)) "$work/one/Corvan.exe" | tail -c 4) <(printf 'pak\0') ||
    fail "Corvan.exe was written while held"
echo "one tool per folder, a held Corvan.exe: ok"
