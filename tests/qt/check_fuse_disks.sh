#!/usr/bin/env bash
# The real corvan-suffix on the disks players keep games on, exFAT and NTFS through their FUSE
# drivers (tests/support/fuse_disks.sh), on an X display (run under xvfb-run), worked with
# xdotool. On each disk:
#   1. the README's quick start: the backup offer's Yes makes the backup, zip and Enter and Yes
#      write zip and rename every archive, and no prompt follows;
#   2. its undo by changing back to pak, then again to zip and its undo by the window menu's
#      restore from the backup, whose renames follow on Yes;
# on NTFS, where a rename is a link and an unlink:
#   3. a rename cut off between the two, made by hand (the record of the change, and the archive's
#      old name linked to its new one): the start settles it without a question, and the next
#      start finds nothing to ask;
# and on exFAT and on NTFS that ignores case:
#   4. a change of letter case only (pak to PAK) ends without a prompt and leaves no record; cut
#      off before its rename, the next start asks to finish it, and Yes leaves no record.
# Usage: check_fuse_disks.sh CORVAN_SUFFIX   (status 77, skipped, without root, FUSE or drivers)
set -euo pipefail
program=$1
export LC_ALL=C.UTF-8
source "$(dirname "$0")/../support/game_checks.sh"
source "$(dirname "$0")/../support/x_windows.sh"
source "$(dirname "$0")/../support/fuse_disks.sh"
require_fuse_disks
work=$(mktemp -d)
pids=()
use_own_runtime_folder "$work"
archives=(data 地图)
record=Corvan.exe.改名中

cleanup() {
    local status=$?
    if ((status != 0 && status != 77)) && [[ -s $work/program.out ]]; then
        echo "the program wrote:" >&2
        tail -n 20 "$work/program.out" >&2
    fi
    end_programs TERM "${pids[@]}"
    unmount_fuse_disks
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the program on the game folder and leaves its pid in $started.
start_program() {
    "$program" "$game" >>"$work/program.out" 2>&1 &
    started=$!
    pids+=("$started")
}

# The main window, with no prompt in front of it a moment after it came.
quiet_window() {
    local window
    window=$(wait_for_titled Corvanpak)
    sleep 0.5
    [[ -z $(visible_windows --name Tarrowby) ]] || fail "a prompt came on $disk"
    echo "$window"
}

# Types the suffix $2 into the window $1's box, Enter, and Yes to the rename question.
change_to() {
    wait_for_focus "$1"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 50 "$2"
    xdotool key Return
    answer_prompt
}

# True when the field holds $1, every archive carries it and no other suffix, and no record is
# left.
is_changed_to() {
    local archive other=pak
    [[ $1 == pak ]] && other=zip
    field_is "$game/Corvan.exe" "$1" || return 1
    for archive in "${archives[@]}"; do
        [[ -f $game/$archive.$1 && ! -e $game/$archive.$other ]] || return 1
    done
    [[ ! -e $game/$record ]]
}

# Waits until the folder is changed to $1 (up to 20 s): the renames go on after the question.
expect_changed_to() {
    for _ in $(seq 200); do
        is_changed_to "$1" && return 0
        sleep 0.1
    done
    fail "the folder on $disk is not changed to $1: $(ls "$game")"
}

# Ends the program $1 with Esc in its window, which waits for renames under way.
stop_program() {
    local status=0
    press_in "$(wait_for_titled Corvanpak)" Escape
    timeout 20 tail --pid="$1" -f /dev/null || fail "the program did not end on Esc on $disk"
    wait "$1" || status=$?
    [[ $status == 0 ]] || fail "the program ended with status $status on $disk"
}

for disk in exfat ntfs; do
    mount_fuse_disk "$disk" "$work"
    game=$work/$disk/游戏
    make_small_game_folder "$game"
    rm "$game/Corvan.exe.备份"
    for archive in "${archives[@]}"; do
        echo "$archive" >"$game/$archive.pak"
    done

    start_program
    answer_prompt                          # 本文件将修改Corvan.exe文件，是否备份？ Yes
    answer_prompt                          # 备份成功！ OK
    cmp -s "$game/Corvan.exe" "$game/Corvan.exe.备份" || fail "no backup on $disk"
    window=$(quiet_window)
    change_to "$window" zip
    expect_changed_to zip
    window=$(quiet_window)
    echo "$disk: the quick start made the backup and changed to zip"

    change_to "$window" pak
    expect_changed_to pak
    window=$(quiet_window)
    echo "$disk: changed back to pak"

    change_to "$window" zip
    expect_changed_to zip
    window=$(quiet_window)
    wait_for_focus "$window"
    xdotool key --clearmodifiers shift+F10
    sleep 0.5
    xdotool key Down Return                # 从备份恢复Corvan.exe…
    answer_prompt                          # 是否用备份Corvan.exe.备份恢复Corvan.exe？ Yes
    answer_prompt                          # 是否把zip文件修改为pak格式？ Yes
    expect_changed_to pak
    window=$(quiet_window)
    cmp -s "$game/Corvan.exe" "$game/Corvan.exe.备份" || fail "the restore on $disk differs"
    stop_program "$started"
    echo "$disk: restored from the backup, archives back at pak"
done

game=$work/ntfs/切断
make_game_with_cut_off_rename "$game"
disk=ntfs
for start in first second; do
    start_program
    quiet_window >/dev/null
    stop_program "$started"
    archives=(data)
    expect_changed_to zip
    echo "ntfs: the $start start after a rename cut between its link and its unlink asked nothing"
done
[[ $(cat "$game/data.zip") == data ]] || fail "data.zip lost its bytes"
for disk in exfat ntfs-ignoring-case; do
    [[ -d $work/$disk ]] || mount_fuse_disk "$disk" "$work"
    game=$work/$disk/大小写
    make_small_game_folder "$game"
    echo data >"$game/data.pak"
    start_program
    change_to "$(quiet_window)" PAK
    quiet_window >/dev/null
    stop_program "$started"
    field_is "$game/Corvan.exe" PAK || fail "Corvan.exe does not hold PAK on $disk"
    [[ ! -e $game/$record && $(cat "$game/data.PAK") == data ]] ||
        fail "the change of case on $disk left: $(ls "$game")"
    echo "$disk: a change of letter case only asked nothing more and left no record"

    game=$work/$disk/大小写切断
    make_small_game_folder "$game"
    printf 'PAK\0' | dd of="$game/Corvan.exe" bs=1 seek="$suffix_offset" conv=notrunc status=none
    printf 'Corvan suffix change\nfrom pak\nto PAK\n' >"$game/$record"
    echo data >"$game/data.pak"
    start_program
    answer_prompt                          # 上次的后缀修改没有做完…是否现在把它们修改为PAK格式？ Yes
    quiet_window >/dev/null
    stop_program "$started"
    [[ ! -e $game/$record ]] || fail "finishing the change of case on $disk left the record"
    echo "$disk: a change of letter case cut off before its rename was finished at the next start"
done
echo "PASS"
