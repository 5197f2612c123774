#!/usr/bin/env bash
# Checks that CorvanSuffix.exe is one small self-contained program: at most 128 KiB, and importing
# only DLLs that every Windows ships.
# Usage: check_program.sh CorvanSuffix.exe
set -euo pipefail
exe=$1
windows_dlls='^(ntdll|kernel32|user32|gdi32|comctl32|imm32|msvcrt|advapi32|shell32)\.dll$'

size=$(stat -c %s "$exe")
echo "size: $size bytes"
[ "$size" -le $((128 * 1024)) ] || { echo "larger than 128 KiB" >&2; exit 1; }

imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
echo "imports: $(echo $imports)"
[ -n "$imports" ] || { echo "no import table found" >&2; exit 1; }
foreign=$(echo "$imports" | tr 'A-Z' 'a-z' | grep -Ev "$windows_dlls" || true)
[ -z "$foreign" ] || { echo "imports DLLs Windows does not ship: $foreign" >&2; exit 1; }
