#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root as a player would (apt-get install of
# the .deb, which brings its dependencies from the Debian mirror) and works the installed program
# there on a virtual X display (tests/drive_installed_program.sh).
# The root is made with debootstrap (minbase) from this machine's Debian mirror; the bare root and
# the downloaded packages are kept in build/installed-deb-cache so that later runs start quicker,
# but every run unpacks a fresh root. The root gets its own /proc and a /dev of its own on a
# tmpfs (never the machine's), all unmounted before the root is removed.
# Usage: check_installed_deb.sh corvan-suffix_<version>_amd64.deb   (as root)
set -euo pipefail
deb=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
export LC_ALL=C.UTF-8
[ "$(id -u)" -eq 0 ] || { echo "Run as root: it makes and enters a Debian root." >&2; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
cache=$root/build/installed-deb-cache
mkdir -p "$cache/archives/partial"

# The machine's Debian mirror, from its apt sources; Debian's own otherwise.
mirror=$(grep -hsE '^(URIs:|deb) ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources | grep -E 'debian/?( |$)' | grep -v security |
    grep -oE 'https?://[^ ]+' | head -n 1) || true
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d /var/tmp/corvan-root.XXXXXX)
target=$work/root
mounts_under_target() {
    findmnt -rn -o TARGET | grep -E "^$target(/|$)" | sort -r || true
}
cleanup() {
    local point
    for point in $(mounts_under_target); do
        umount "$point" || umount -l "$point" || true
    done
    if [ -n "$(mounts_under_target)" ]; then
        echo "Still mounted under $target; not removing $work" >&2
        return 1
    fi
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

if [ ! -f "$cache/bookworm-minbase.tar" ]; then
    echo "Making a bare Debian 12 root from $mirror"
    debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }
    tar -C "$work/base" --numeric-owner -cf "$cache/bookworm-minbase.tar.new" .
    mv "$cache/bookworm-minbase.tar.new" "$cache/bookworm-minbase.tar"
    rm -rf --one-file-system "$work/base"
fi
mkdir "$target"
tar -C "$target" --numeric-owner -xf "$cache/bookworm-minbase.tar"

mount -t proc proc "$target/proc"
mount -t tmpfs -o mode=0755,nosuid dev "$target/dev"
mknod -m 0666 "$target/dev/null" c 1 3
mknod -m 0666 "$target/dev/zero" c 1 5
mknod -m 0666 "$target/dev/random" c 1 8
mknod -m 0666 "$target/dev/urandom" c 1 9
mknod -m 0666 "$target/dev/tty" c 5 0
mkdir "$target/dev/pts" "$target/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$target/dev/pts"
ln -s pts/ptmx "$target/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$target/dev/shm"
ln -s /proc/self/fd "$target/dev/fd"
ln -s /proc/self/fd/0 "$target/dev/stdin"
ln -s /proc/self/fd/1 "$target/dev/stdout"
ln -s /proc/self/fd/2 "$target/dev/stderr"
mount --bind "$cache/archives" "$target/var/cache/apt/archives"
cp /etc/resolv.conf "$target/etc/resolv.conf"
# No services start inside the root.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod +x "$target/usr/sbin/policy-rc.d"

mkdir -p "$target/root/check"
cp "$deb" "$target/root/check/"
# The scripts keep their places in the source tree: they read the field's offset from it.
(cd "$root" && cp --parents tools/make-game-folder.sh tests/drive_installed_program.sh \
    src/patcher/suffix_field.env "$target/root/check/")
in_root() {
    chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

echo "Installing $(basename "$deb") as a player would"
in_root apt-get update -q >"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log" >&2; exit 1; }
in_root apt-get install -y -q "/root/check/$(basename "$deb")" >>"$work/apt.log" 2>&1 ||
    { tail -n 30 "$work/apt.log" >&2; exit 1; }
in_root dpkg -s corvan-suffix | grep -q '^Status: install ok installed' || exit 1
[ -x "$target/usr/bin/corvan-suffix" ] || { echo "no /usr/bin/corvan-suffix" >&2; exit 1; }
# What the test needs besides: a virtual display, xdotool and a clipboard reader.
in_root apt-get install -y -q --no-install-recommends xvfb xauth xdotool xclip \
    >>"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log" >&2; exit 1; }

echo "Working the installed program"
in_root timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" \
    /root/check/tests/drive_installed_program.sh "$version" /root/check/tools/make-game-folder.sh /root/work
