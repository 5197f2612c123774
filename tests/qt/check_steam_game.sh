#!/usr/bin/env bash
# The real corvan-suffix, started with no folder from a folder without the game, finds the game in
# a Steam library of a made-up home: a library on a second disk that the Flatpak Steam's list
# names. It takes that folder (its lock file appears there) and opens its window, on Qt's
# offscreen platform.
# Usage: check_steam_game.sh CORVAN_SUFFIX
set -euo pipefail
program=$(realpath "$1")
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
source "$(dirname "$0")/../support/game_checks.sh"
source "$(dirname "$0")/../support/folder_lock_name.sh"
use_work_folder KILL
use_own_runtime_folder "$work"

home=$work/home
root=$home/.var/app/com.valvesoftware.Steam/.local/share/Steam
library=$work/second-disk/SteamLibrary
mkdir -p "$root/steamapps" "$library/steamapps/common" "$work/elsewhere"
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n}\n' \
    "$root" "$library" >"$root/steamapps/libraryfolders.vdf"
make_small_game_folder "$library/steamapps/common/Corvan"

cd "$work/elsewhere"
HOME=$home "$program" >"$work/out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -e $library/steamapps/common/Corvan/$folder_lock_name ]] && break
    kill -0 "${pids[0]}" 2>/dev/null || fail "the program ended: $(cat "$work/out")"
    sleep 0.1
done
[[ -e $library/steamapps/common/Corvan/$folder_lock_name ]] ||
    fail "the program did not take the game folder in the Steam library"
[[ -z $(ls -A "$work/elsewhere") ]] || fail "made in the current folder: $(ls -A "$work/elsewhere")"
echo "the game in a Steam library of a made-up home: ok"
