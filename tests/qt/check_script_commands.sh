#!/usr/bin/env bash
# The Linux program's commands for scripts, run for real without a display: each outcome is its
# exit status and one line on stderr, and the game folder is left as that outcome says.
# Usage: check_script_commands.sh CORVAN_SUFFIX
set -uo pipefail
program=$1
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
source "$(dirname "$0")/../support/game_checks.sh"
use_work_folder TERM
failed=0

# run NAME STATUS LINE-PATTERN ARGUMENT...: the program's status, and its one line on stderr.
run() {
    local name=$1 want_status=$2 want_line=$3
    shift 3
    local status=0
    timeout 20 "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
    if [[ $status != "$want_status" ]] || [[ $(wc -l <"$work/err") != 1 ]] ||
        ! grep -qE "^corvan-suffix: $want_line" "$work/err"; then
        echo "FAIL $name: corvan-suffix $*: status $status, stderr '$(cat "$work/err")';" \
             "expected status $want_status and one line /$want_line/" >&2
        failed=1
    fi
}

# check NAME CONDITION...: a condition on the folder after a run.
check() {
    local name=$1
    shift
    "$@" || { echo "FAIL $name: $*" >&2; failed=1; }
}

# True when the folder's entries, sorted, are the names given.
folder_holds() { [[ $(cd "$1" && ls | tr '\n' ' ') == "$2" ]]; }

# --show: the suffix on stdout, nothing on stderr.
make_small_game_folder "$work/shown"
status=0
shown=$("$program" --show "$work/shown/Corvan.exe" 2>"$work/err") || status=$?
[[ $status == 0 && $shown == pak && ! -s $work/err ]] ||
    { echo "FAIL show: status $status, stdout '$shown', stderr '$(cat "$work/err")'" >&2; failed=1; }
mkdir "$work/empty"
run show-without-game 4 '请将此补丁与Corvan.exe文件放至同一目录！$' --show "$work/empty"
make_small_game_folder "$work/unknown"
printf 'p\001k\0' | dd of="$work/unknown/Corvan.exe" bs=1 seek="$suffix_offset" conv=notrunc status=none
run show-unknown-build 4 'Corvan.exe记着的不是有效的后缀' --show "$work/unknown"

# --set, one folder per outcome.
make_small_game_folder "$work/done"
echo data >"$work/done/a.pak"
echo data >"$work/done/b.PAK"
run changed 0 '修改成功！文件后缀已修改为：zip，2个资源包已改名。$' --set zip "$work/done"
check changed field_is "$work/done/Corvan.exe" zip
check changed folder_holds "$work/done" "Corvan.exe Corvan.exe.lock Corvan.exe.备份 a.zip b.zip "

make_small_game_folder "$work/kept-on-request"
echo data >"$work/kept-on-request/a.pak"
run no-rename 0 '修改成功！文件后缀已修改为：zip，没有给资源包改名（--no-rename）。$' \
    --set zip --no-rename "$work/kept-on-request"
check no-rename field_is "$work/kept-on-request/Corvan.exe" zip
check no-rename test -e "$work/kept-on-request/a.pak"

make_small_game_folder "$work/same"
run nothing-to-change 3 'Corvan.exe记着的后缀已经是pak，不用修改。$' --set pak "$work/same"

make_small_game_folder "$work/refused"
run program-suffix 4 '不能改成这个后缀' --set exe "$work/refused"
run invalid-suffix 4 '后缀必须是1到3个英文字母或数字' --set toolong "$work/refused"
echo data >"$work/refused/a.pak"
sleep 300 <"$work/refused/Corvan.exe" &
pids+=($!)
run game-running 4 'Corvan.exe正被占用' --set zip "$work/refused"
end_programs TERM "${pids[@]}"
pids=()
check refused field_is "$work/refused/Corvan.exe" pak
check refused test -e "$work/refused/a.pak"

make_small_game_folder "$work/risky"
echo data >"$work/risky/settings.ini"
run risky-without-force 4 '游戏文件夹里已经有1个后缀是ini的文件.* 命令行上没有 --force，没有做任何修改。$' \
    --set ini "$work/risky"
check risky-without-force field_is "$work/risky/Corvan.exe" pak
run risky-with-force 0 '修改成功！文件后缀已修改为：ini' --set ini --force --no-rename "$work/risky"
check risky-with-force field_is "$work/risky/Corvan.exe" ini

make_small_game_folder "$work/kept"
echo data >"$work/kept/a.pak"
echo data >"$work/kept/a.zip"
echo data >"$work/kept/b.pak"
run archives-kept 5 '有1个资源包（共2个）没有改成zip： a.pak：已有同名文件（a.zip）' --set zip "$work/kept"
check archives-kept field_is "$work/kept/Corvan.exe" zip
check archives-kept folder_holds "$work/kept" \
    "Corvan.exe Corvan.exe.lock Corvan.exe.备份 Corvan.exe.改名中 a.pak a.zip b.zip "

# Another tool's lock on the folder: nothing is done.
make_small_game_folder "$work/held"
echo data >"$work/held/a.pak"
exec {lock}<"$work/held"
flock --nonblock "$lock" || fail "cannot lock $work/held"
run folder-held 6 '本工具已经打开了这个游戏文件夹' --set zip "$work/held"
exec {lock}<&-
check folder-held field_is "$work/held/Corvan.exe" pak
check folder-held test -e "$work/held/a.pak"

exit $failed
