# Shared by the checks that work in a clean Debian 12 root: makes the root, runs commands in it
# with an empty environment, and takes it down again. Sourced, not run; needs root.
# The root is made with debootstrap (minbase) from this machine's Debian mirror; the bare root and
# the downloaded packages are kept in build/installed-deb-cache so that later runs start quicker,
# but every run unpacks a fresh root. The root gets its own /proc and a /dev of its own on a
# tmpfs (never the machine's), all unmounted before the root is removed.

[ "$(id -u)" -eq 0 ] || { echo "Run as root: it makes and enters a Debian root." >&2; exit 1; }
debian_root_cache=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/installed-deb-cache
debian_root_work=$(mktemp -d /var/tmp/corvan-root.XXXXXX)
target=$debian_root_work/root

# The machine's Debian mirror, from its apt sources; Debian's own otherwise.
debian_mirror() {
    local mirror
    mirror=$(grep -hsE '^(URIs:|deb) ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources | grep -E 'debian/?( |$)' | grep -v security |
        grep -oE 'https?://[^ ]+' | head -n 1) || true
    echo "${mirror:-http://deb.debian.org/debian}"
}

mounts_under_target() {
    findmnt -rn -o TARGET | grep -E "^$target(/|$)" | sort -r || true
}

# Processes still running inside the root (a lingering wineserver, a virtual display) keep its
# mounts busy; they are ended first.
end_processes_in_root() {
    local process
    for process in /proc/[0-9]*; do
        [ "$(readlink "$process/root" 2>/dev/null)" = "$target" ] && { kill -9 "${process#/proc/}" 2>/dev/null || true; }
    done
    return 0
}

remove_debian_root() {
    local point
    end_processes_in_root
    for point in $(mounts_under_target); do
        umount "$point" || umount -l "$point" || true
    done
    if [ -n "$(mounts_under_target)" ]; then
        echo "Still mounted under $target; not removing $debian_root_work" >&2
        return 1
    fi
    rm -rf --one-file-system "$debian_root_work"
}

# Unpacks a fresh bare root at $target, making the cached one first when there is none.
make_debian_root() {
    local cache=$debian_root_cache work=$debian_root_work mirror
    mkdir -p "$cache/archives/partial"
    if [ ! -f "$cache/bookworm-minbase.tar" ]; then
        mirror=$(debian_mirror)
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
}

# Runs a command in the root with nothing of the caller's environment but a PATH and a HOME.
in_root() {
    chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        DEBIAN_FRONTEND=noninteractive "$@"
}
