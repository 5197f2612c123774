#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root as a player would (apt-get install of
# the .deb, which brings its dependencies from the Debian mirror) and works the installed program
# there on a virtual X display (tests/drive_installed_program.sh).
# Usage: check_installed_deb.sh corvan-suffix_<version>_amd64.deb   (as root)
set -euo pipefail
deb=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
export LC_ALL=C.UTF-8
version=$(dpkg-deb -f "$deb" Version)
source "$root/tests/debian_root.sh"
trap remove_debian_root EXIT
make_debian_root
log=$debian_root_work/apt.log

mkdir -p "$target/root/check"
cp "$deb" "$target/root/check/"
# The scripts keep their places in the source tree: they read the field's offset from it.
(cd "$root" && cp --parents tools/make-game-folder.sh tests/drive_installed_program.sh tests/support/x_windows.sh \
    src/patcher/suffix_field.env "$target/root/check/")

echo "Installing $(basename "$deb") as a player would"
in_root apt-get update -q >"$log" 2>&1 || { tail -n 30 "$log" >&2; exit 1; }
in_root apt-get install -y -q "/root/check/$(basename "$deb")" >>"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; exit 1; }
in_root dpkg -s corvan-suffix | grep -q '^Status: install ok installed' || exit 1
[ -x "$target/usr/bin/corvan-suffix" ] || { echo "no /usr/bin/corvan-suffix" >&2; exit 1; }
# What the test needs besides: a virtual display, xdotool and a clipboard reader.
in_root apt-get install -y -q --no-install-recommends xvfb xauth xdotool xclip \
    >>"$log" 2>&1 || { tail -n 30 "$log" >&2; exit 1; }

echo "Working the installed program"
in_root env LC_ALL=C.UTF-8 timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" \
    /root/check/tests/drive_installed_program.sh "$version" /root/check/tools/make-game-folder.sh /root/work
