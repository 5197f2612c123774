#!/usr/bin/env bash
# Makes a demo game folder: a Corvan.exe of realistic size with "pak" in its suffix field, a few
# archives (one with a Chinese name) and a file the tool leaves alone.
# Usage: make-game-folder.sh FOLDER [--with-backup]
set -euo pipefail
folder=$1
source "$(dirname "$0")/../src/patcher/suffix_field.env"

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
{
    printf 'MZ'
    head -c $((suffix_offset - 2)) /dev/urandom
    printf 'pak\0'
    head -c 2300000 /dev/urandom
} >Corvan.exe
for archive in data.pak sound.pak 地图.pak; do
    head -c 65536 /dev/urandom >"$archive"
done
echo "Corvan demo folder" >readme.txt
if [ "${2:-}" = --with-backup ]; then
    cp Corvan.exe Corvan.exe.备份
fi
