#!/usr/bin/env bash
# One tool per game folder across systems, on an X display (run under xvfb-run), worked with
# xdotool: the Linux program and the Windows program under Wine, each way round, and the Windows
# program in two Wine prefixes. Whichever comes second shows the one warning
# "本工具已经打开了这个游戏文件夹……", ends with status 0 once it is closed, and never opens a window
# of its own; once the first is killed, the folder is free for the other. As root, the same holds
# for the Windows program and another user's Linux program on a folder both users write.
# Usage: check_two_systems_one_folder.sh CORVAN_SUFFIX WINE_RUN CORVANSUFFIX_EXE SECOND_WINEPREFIX
#   (WINEPREFIX set, as by the test preset; the second prefix made by the build beside it; status
#   77, skipped, without the Linux program)
set -euo pipefail
linux_program=$1
wine_run=$2
windows_program=$3
second_prefix=$4
[[ -x $linux_program ]] || {
    echo "no Linux program at $linux_program: build the linux preset first"
    exit 77
}
export LC_ALL=C.UTF-8
: "${WINEPREFIX:?set WINEPREFIX to the prefix of the build tree}"
source "$(dirname "$0")/support/game_checks.sh"
source "$(dirname "$0")/support/x_windows.sh"
source "$(dirname "$0")/support/folder_lock_name.sh"
work=$(mktemp -d)
pids=()
use_own_runtime_folder "$work"
first_prefix=$WINEPREFIX

cleanup() {
    end_programs KILL "${pids[@]}"
    WINEPREFIX=$second_prefix wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A second prefix is a second Wine server with named mutexes of its own: the build makes one
# beside the first.
[[ -e $second_prefix/ready ]] || fail "the build has not made the second Wine prefix, $second_prefix"

# The game folder, with its backup so that no question comes at the start, and the Windows
# program beside Corvan.exe, where it looks for the game.
game=$work/game
make_small_game_folder "$game"
cp "$windows_program" "$game/CorvanSuffix.exe"

main_windows() {
    visible_windows --name Corvanpak | wc -l
}

# Starts the Linux program or the Windows program in a prefix (linux | first | second) and leaves
# its pid in $started.
start() {
    case $1 in
    linux) "$linux_program" "$game" >"$work/$1.out" 2>&1 & ;;
    nobody)
        setpriv --reuid=nobody --regid=nogroup --clear-groups \
            env HOME=/nonexistent XAUTHORITY="$work/nobody.xauth" \
            "$work/corvan-suffix" "$game" >"$work/$1.out" 2>&1 &
        ;;
    first) WINEPREFIX=$first_prefix "$wine_run" "$game/CorvanSuffix.exe" >"$work/$1.out" 2>&1 & ;;
    second) WINEPREFIX=$second_prefix "$wine_run" "$game/CorvanSuffix.exe" >"$work/$1.out" 2>&1 & ;;
    esac
    started=$!
    pids+=("$started")
}

# The tool started as $1 comes up with its window, as the only tool on the folder.
first_start() {
    start "$1"
    first_pid=$started
    for _ in $(seq 300); do
        [[ $(main_windows) == 1 ]] && return 0
        kill -0 "$first_pid" 2>/dev/null || fail "$1 ended at its start: $(cat "$work/$1.out")"
        sleep 0.1
    done
    fail "$1 never showed its window"
}

# The tool started as $1 finds the folder held by the tool on the other side: it warns once,
# ends with status 0 when the warning is closed, and no second window came up meanwhile.
second_start_is_told() {
    start "$1"
    local second=$started warning status=0
    warning=$(wait_for_window --all --name Tarrowby) || fail "$1 said nothing as a second start"
    [[ $(main_windows) == 1 ]] || fail "$1 opened a window of its own"
    xdotool windowactivate --sync "$warning" 2>/dev/null || xdotool windowfocus --sync "$warning"
    xdotool key --clearmodifiers Return
    timeout 20 tail --pid="$second" -f /dev/null || fail "$1 did not end after the warning"
    wait "$second" || status=$?
    [[ $status == 0 ]] || fail "$1 as a second start ended with status $status"
    [[ $(main_windows) == 1 ]] || fail "the first tool's window went"
}

# The first tool is killed; its lock goes with it, however it ends.
kill_first() {
    kill -KILL "$first_pid"
    wait "$first_pid" 2>/dev/null || true
    for _ in $(seq 100); do
        [[ $(main_windows) == 0 ]] && return 0
        sleep 0.1
    done
    fail "the killed tool's window stayed"
}

first_start linux
second_start_is_told first
kill_first

first_start first
second_start_is_told linux
second_start_is_told second
kill_first

first_start second
second_start_is_told first
kill_first

# A folder that two users write, as a shared game library is: whichever user's copy made the lock
# file, the other user's copy can lock it too, so each is told of the other. Run as root, with
# `nobody` as the second user.
if [[ $(id -u) == 0 ]]; then
    chmod 0711 "$work"
    chmod 0777 "$game"
    rm "$game/$folder_lock_name"
    install -m 0755 "$linux_program" "$work/corvan-suffix"
    xauth -f "$XAUTHORITY" nextract - "$DISPLAY" | xauth -f "$work/nobody.xauth" nmerge -
    chown nobody "$work/nobody.xauth"

    first_start first
    second_start_is_told nobody
    kill_first
    rm "$game/$folder_lock_name"
    first_start nobody
    second_start_is_told first
    kill_first
    echo "two users on one folder: ok"
fi
echo "one tool per folder across the Linux program and two Wine prefixes: ok"
