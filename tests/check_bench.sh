#!/usr/bin/env bash
# Runs the Windows benchmark once on small folders, so that every test run sees it build and do
# its work. It fails only when the benchmark fails (a listing that misses names, a change that
# leaves an archive unrenamed), never on a time: the figures are printed and not judged.
# Usage: check_bench.sh EMULATOR corvan_bench_win.exe WORK_FOLDER
set -euo pipefail
emulator=$1 bench=$2 work=$3
source "$(dirname "$0")/../src/patcher/suffix_field.env"

# The folders as bench/folder_layout.hpp describes them: Corvan.exe with "pak" in its field and
# empty files; a listing folder of 100 entries (10 archives), change folders of 20 archives for the
# tool, the baseline and the safe floor.
target() {
    truncate -s $((suffix_offset + 4096)) "$1/Corvan.exe"
    printf 'pak\0' | dd of="$1/Corvan.exe" bs=1 seek="$suffix_offset" conv=notrunc status=none
}
rm -rf "$work"
mkdir -p "$work/list-100-10"
target "$work/list-100-10"
endings=(dat zip txt pa pakx)
for i in $(seq 0 9); do touch "$work/list-100-10/$(printf 'archive_%06d.pak' "$i")"; done
for i in $(seq 0 88); do
    touch "$work/list-100-10/$(printf 'other_%06d' "$i").${endings[i % 5]}"
done
for who in tool floor safe; do
    mkdir -p "$work/change-$who-20"
    target "$work/change-$who-20"
    for i in $(seq 0 19); do touch "$work/change-$who-20/$(printf 'archive_%06d.pak' "$i")"; done
done

"$emulator" "$bench" "$work" 1 100 20 | tee "$work/figures.tsv"
grep -q '^listing	100	' "$work/figures.tsv"
grep -q '^change	20	' "$work/figures.tsv"
grep -q '^change-safe	20	' "$work/figures.tsv"
