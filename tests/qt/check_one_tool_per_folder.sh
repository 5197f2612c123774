#!/usr/bin/env bash
# One corvan-suffix per game folder, on an X display (run under xvfb-run), worked with xdotool:
#   1. tools on two folders both run;
#   2. a second start on the first folder, through a link to it, ends with status 0 without a
#      window of its own and gives the input focus to the first tool's window; so does one
#      without XDG_RUNTIME_DIR, silently;
#   3. after the first tool is killed (its lock and its socket go with it, nothing is left in the
#      runtime folder), a new tool on the folder runs, and a second start hands over to it;
#   4. a second start on a folder whose lock is held by a process that is no tool says so in one
#      warning and ends with status 0 when it is closed, without Qt's warnings on its output;
#   5. while another process holds Corvan.exe open, as a game under Wine does, a change to "zip"
#      is refused with a prompt, and the field keeps "pak" and the archive its name;
#   6. a start on a folder without Corvan.exe warns once, ends with status 0 and leaves the folder
#      exactly as it was;
#   7. a second start while the first start's backup question is up hands over: still one
#      question, and no second tool;
#   8. a lock file that cannot be taken (a directory at its name) is told once, and the window
#      comes;
#   9. in a game folder the player cannot write (a read-only mount, where this user may mount),
#      one warning says so, none about the lock file, and the window comes.
# Usage: check_one_tool_per_folder.sh CORVAN_SUFFIX
set -euo pipefail
program=$1
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../support/game_checks.sh"
source "$(dirname "$0")/../support/x_windows.sh"
source "$(dirname "$0")/../support/folder_lock_name.sh"
work=$(mktemp -d)
pids=()
# The tools must leave the runtime folder empty.
use_own_runtime_folder "$work"

cleanup() {
    end_programs TERM "${pids[@]}"
    umount -l "$work/six" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the tool on a folder; its window id goes to the named variable, its pid to $pids.
start_tool() {
    "$program" "$2" &
    pids+=($!)
    local id
    id=$(wait_for_window --all --pid $! --name Corvanpak) ||
        fail "no window for $2"
    printf -v "$1" '%s' "$id"
}

# Whether a start wrote nothing of its own: without XDG_RUNTIME_DIR, Qt itself says so once as
# it starts, which is all that may be there.
wrote_nothing() {
    [[ $(wc -l <"$1") -le 1 ]] && ! grep -qv '^QStandardPaths: XDG_RUNTIME_DIR not set' "$1"
}

# A second start on the folder, with env's options given after the window: it must end by
# itself, with status 0 and nothing on its output, and leave the focus on the window given.
second_start_hands_over_to() {
    local folder=$1 first=$2 status=0
    timeout 20 env "${@:3}" "$program" "$folder" >"$work/second.out" 2>&1 || status=$?
    [[ $status == 0 ]] || fail "the second start $* ended with status $status"
    wrote_nothing "$work/second.out" ||
        fail "the second start $* wrote: $(head -n 5 "$work/second.out")"
    local focus
    for _ in $(seq 50); do
        focus=$(xdotool getwindowfocus)
        [[ $focus == "$first" ]] && return 0
        sleep 0.1
    done
    fail "the focus is on window $focus, not on the first tool's window $first"
}

# Waits for a start to end by itself; fails unless it ends with status 0.
ends_with_status_0() {
    local pid=$1 status=0
    timeout 20 tail --pid="$pid" -f /dev/null || fail "$2 did not end"
    wait "$pid" || status=$?
    [[ $status == 0 ]] || fail "$2 ended with status $status"
}

# Waits for the warning of the tool with pid $1 and closes it with Enter; fails with $2 when none
# comes.
close_warning_of() {
    local warning
    warning=$(wait_for_window --all --pid "$1" --name Tarrowby) || fail "$2"
    xdotool windowfocus --sync "$warning"
    xdotool key --clearmodifiers Return
}

make_small_game_folder "$work/one"
echo data >"$work/one/data.pak"
make_small_game_folder "$work/two"
ln -s "$work/one" "$work/link"

start_tool first "$work/one"
start_tool other "$work/two"
xdotool windowfocus --sync "$other"

second_start_hands_over_to "$work/link" "$first"
[[ $(visible_windows --name Corvanpak | wc -l) == 2 ]] ||
    fail "a second window came up"
xdotool windowfocus --sync "$other"
second_start_hands_over_to "$work/one" "$first" -u XDG_RUNTIME_DIR

# The listening sockets of the tool on the folder, by the name its lock gives it.
channels_of() {
    local name
    name=$(printf 'CorvanSuffix-%x-%x' $(stat -c '%d %i' "$1"))
    awk -v name="@/corvan-suffix/$name" '$NF == name && $4 == "00010000"' /proc/net/unix | wc -l
}
[[ $(channels_of "$work/one") == 1 ]] || fail "the first tool does not listen on one channel"
for round in 1 2 3; do
    kill -KILL "${pids[0]}"
    wait "${pids[0]}" 2>/dev/null || true
    [[ $(channels_of "$work/one") == 0 ]] || fail "a killed tool's channel stayed (round $round)"
    start_tool renewed "$work/one"
    pids[0]=${pids[-1]}
done
[[ -z $(ls -A "$XDG_RUNTIME_DIR") ]] || fail "left in the runtime folder: $(ls -A "$XDG_RUNTIME_DIR")"
xdotool windowfocus --sync "$other"
second_start_hands_over_to "$work/one" "$renewed"

# The folder's lock held by what is no tool, this script: nothing answers, and the player is told.
make_small_game_folder "$work/three"
exec {lock}<"$work/three"
flock --nonblock "$lock" || fail "cannot lock $work/three"
env -u XDG_RUNTIME_DIR "$program" "$work/three" >"$work/told.out" 2>&1 &
told=$!
pids+=($told)
close_warning_of $told "a second start that reached no tool said nothing"
ends_with_status_0 $told "the told second start"
wrote_nothing "$work/told.out" || fail "the told second start wrote: $(head -n 5 "$work/told.out")"
exec {lock}<&-

# The suffix box and the button at their places in the window, at 96 DPI.
xdotool mousemove --sync --window "$renewed" 90 19 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type zip
sleep 300 <"$work/one/Corvan.exe" &
pids+=($!)
xdotool mousemove --sync --window "$renewed" 161 18 click 1
prompt=$(wait_for_window --name Tarrowby) ||
    fail "no warning came"
# The prompt's text cannot be read from outside here (Qt offers no copy of a message box on X);
# the offscreen test QtWindowOnGame.ARunningGameIsToldAndNothingChanges reads it.
xdotool windowfocus --sync "$prompt"
xdotool key --clearmodifiers Return
[[ -e $work/one/data.pak ]] || fail "the archive was renamed while Corvan.exe was held"
field_is "$work/one/Corvan.exe" pak ||
    fail "Corvan.exe was written while held"

# No game: the warning, and nothing made in the folder, neither while it is up nor after.
mkdir "$work/no game"
echo data >"$work/no game/data.pak"
"$program" "$work/no game" >"$work/no-game.out" 2>&1 &
no_game=$!
pids+=($no_game)
warning=$(wait_for_window --all --pid $no_game --name Tarrowby) ||
    fail "a start without the game said nothing"
[[ $(ls -A "$work/no game") == data.pak ]] ||
    fail "made in a folder without the game: $(ls -A "$work/no game")"
xdotool windowfocus --sync "$warning"
xdotool key --clearmodifiers Return
ends_with_status_0 $no_game "the start without the game"
[[ $(ls -A "$work/no game") == data.pak ]] ||
    fail "left in a folder without the game: $(ls -A "$work/no game")"

# The first question of a start already holds the folder.
make_small_game_folder "$work/four"
rm "$work/four/Corvan.exe.备份"
"$program" "$work/four" >/dev/null 2>&1 &
asking=$!
pids+=($asking)
wait_for_window --all --pid $asking --name Tarrowby >/dev/null ||
    fail "no backup question at the start"
timeout 20 "$program" "$work/four" >"$work/during-question.out" 2>&1 &
second=$!
ends_with_status_0 $second "the second start during the backup question"
[[ $(visible_windows --name Tarrowby | wc -l) == 1 ]] ||
    fail "the second start during the backup question showed a prompt of its own"

# A start on the folder $1 that shows one warning, about $2, which Enter closes, and then the
# window; a second prompt would keep the window from showing.
warns_once_then_opens() {
    "$program" "$1" >/dev/null 2>&1 &
    local tool=$!
    pids+=($tool)
    close_warning_of $tool "$2 was not told"
    wait_for_window --all --pid $tool --name Corvanpak >/dev/null ||
        fail "no window after the warning about $2"
}

# The lock file cannot be taken: the player is told, and the tool goes on.
make_small_game_folder "$work/five"
mkdir "$work/five/$folder_lock_name"
warns_once_then_opens "$work/five" "a lock file that cannot be taken"

# A game folder without a backup that the player cannot write: one warning, then the window;
# neither the lock file's warning nor the backup question.
make_small_game_folder "$work/six"
rm "$work/six/Corvan.exe.备份"
if mount --bind "$work/six" "$work/six" 2>/dev/null; then
    mount -o remount,bind,ro "$work/six"
    warns_once_then_opens "$work/six" "a folder the player cannot write"
else
    echo "a read-only mount takes root: the folder the player cannot write is not tried"
fi

echo "one tool per folder, a held Corvan.exe, a folder without the game, the lock file, a folder the player cannot write: ok"
