#!/usr/bin/env bash
# CorvanSuffix.exe under Wine on the disks players keep games on, exFAT and NTFS through their
# FUSE drivers (tests/support/fuse_disks.sh), on an X display (run under xvfb-run). The tests'
# own cases run with their game folders on the disks, Wine's temporary folder being there:
#   1. on exFAT and NTFS, the README's quick start and both undos with the real program
#      (ReadmeProcedures of tests/e2e);
#   2. on exFAT, which ignores letter case but gives each spelling its own identity, a change of
#      letter case only;
#   3. on NTFS, where a rename is a link and an unlink, a rename cut off between the two.
# And the real program beside the game, as players run it, worked with xdotool: a change of
# letter case only on exFAT and on NTFS that ignores case (which lists every name in lower case)
# ends without a prompt and leaves no record; on NTFS a start after a rename cut off between its
# link and its unlink, made by hand, settles it without a question.
# Usage: check_windows_program_on_fuse_disks.sh WINE_RUN CORVANSUFFIX_EXE CORVAN_APP_TESTS_EXE
#   CORVAN_TESTS_EXE   (WINEPREFIX set, as by the test preset; status 77, skipped, without root,
#   FUSE or the drivers)
set -euo pipefail
wine_run=$1
windows_program=$2
app_tests=$3
unit_tests=$4
export LC_ALL=C.UTF-8
: "${WINEPREFIX:?set WINEPREFIX to the prefix of the build tree}"
source "$(dirname "$0")/support/game_checks.sh"
source "$(dirname "$0")/support/x_windows.sh"
source "$(dirname "$0")/support/fuse_disks.sh"
require_fuse_disks
work=$(mktemp -d)
pids=()
use_own_runtime_folder "$work"

cleanup() {
    end_programs KILL "${pids[@]}"
    unmount_fuse_disks
    rm -rf "$work"
}
trap cleanup EXIT

windows_path() {
    local path=$1
    echo "Z:${path//\//\\}"
}

# Runs the test program $2 with the gtest filter $3, its temporary folders on the disk $1.
run_tests_on() {
    local temp output
    temp=$(windows_path "$work/$1")
    output=$("$wine_run" cmd /c "set TMP=$temp&&set TEMP=$temp&&$(windows_path "$2") \
--gtest_filter=$3" 2>&1) || fail "on $1, $3:"$'\n'"$(grep -E 'Failure|FAILED|Expected|Which is' <<<"$output")"
    grep -qE '^\[  PASSED  \] [1-9]' <<<"$output" || fail "on $1, no test matched $3"
    echo "$1: $(grep -E '^\[  PASSED  \]' <<<"$output")"
}

readme=Players/ReadmeProcedures.EndAsTheReadmeSays
for disk in exfat ntfs ntfs-ignoring-case; do
    mount_fuse_disk "$disk" "$work"
done
for disk in exfat ntfs; do
    run_tests_on "$disk" "$app_tests" "$readme/QuickStart:$readme/UndoByChangingBack:$readme/UndoByRestoringTheBackup"
done
run_tests_on exfat "$unit_tests" 'ChangeTest.ALetterCase*:RenameFile.ChangesTheLetterCaseOfAName'
run_tests_on ntfs "$unit_tests" 'Names/CutOffRenameAtStart.*'

# Starts the program beside the game in $game and leaves its main window's id in $window, with
# no prompt in front of it a moment after it came.
start_quietly() {
    cp "$windows_program" "$game/CorvanSuffix.exe"
    "$wine_run" "$game/CorvanSuffix.exe" >>"$work/program.out" 2>&1 &
    pids+=($!)
    window=$(wait_for_titled Corvanpak)
    sleep 1
    [[ -z $(visible_windows --name Tarrowby) ]] || fail "a prompt came at the start in $game"
}

# Ends the program started last with Esc, which closes its window.
close_program() {
    local status=0
    press_in "$window" Escape
    timeout 20 tail --pid="${pids[-1]}" -f /dev/null || fail "the program did not end on Esc"
    wait "${pids[-1]}" || status=$?
    [[ $status == 0 ]] || fail "the program ended with status $status"
}

for disk in exfat ntfs-ignoring-case; do
    game=$work/$disk/游戏
    make_small_game_folder "$game"
    printf 'zip\0' | dd of="$game/Corvan.exe" bs=1 seek="$suffix_offset" conv=notrunc status=none
    cp "$game/Corvan.exe" "$game/Corvan.exe.备份"
    echo data >"$game/data.zip"
    start_quietly
    xdotool windowfocus --sync "$window"   # the box, its text selected
    xdotool type --delay 50 ZIP
    xdotool key Return
    answer_prompt                          # 是否把zip文件修改为ZIP格式？ Yes
    sleep 1
    [[ -z $(visible_windows --name Tarrowby) ]] || fail "a prompt followed the change of case on $disk"
    close_program
    field_is "$game/Corvan.exe" ZIP || fail "Corvan.exe does not hold ZIP on $disk"
    [[ ! -e $game/Corvan.exe.改名中 && $(cat "$game/data.ZIP") == data ]] ||
        fail "the change of case on $disk left: $(ls "$game")"
    echo "$disk: a change of letter case only ends without a prompt or a record"
done

game=$work/ntfs/切断
make_game_with_cut_off_rename "$game"
for start in first second; do
    start_quietly
    close_program
    [[ ! -e $game/Corvan.exe.改名中 && ! -e $game/data.pak && $(cat "$game/data.zip") == data ]] ||
        fail "after the $start start: $(ls "$game")"
    echo "ntfs: the $start start after a rename cut between its link and its unlink asked nothing"
done
echo "PASS"
