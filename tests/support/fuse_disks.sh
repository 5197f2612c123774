# shellcheck shell=bash
# Small disks of the kinds players keep games on, each a 16 MiB image of its own mounted through
# its FUSE driver, as this kernel has no exFAT or NTFS driver of its own: exFAT (exfat-fuse, on a
# loop device; no links, no rename that refuses to replace), NTFS (ntfs-3g; a rename that refuses
# to replace is a link and an unlink) and NTFS that ignores letter case (lowntfs-3g -o ignore_case,
# which lists every name in lower case). A disk that cannot be made or mounted here (no loop
# device, a container without the right to mount) skips the check, with the reason.

fuse_disk_points=()
fuse_disk_loops=()

# Ends the check as skipped (status 77), saying why.
skip_check() {
    echo "skipped: $*"
    exit 77
}

# Skips the check where no such disk can be mounted.
require_fuse_disks() {
    local tool
    [[ $(id -u) == 0 ]] || skip_check "mounting the disks needs root"
    [[ -c /dev/fuse ]] || skip_check "no /dev/fuse"
    for tool in mkfs.exfat mount.exfat-fuse mkntfs ntfs-3g lowntfs-3g losetup; do
        command -v "$tool" >/dev/null ||
            skip_check "no $tool (packages exfat-fuse exfatprogs ntfs-3g)"
    done
}

# Mounts a new disk of the kind $1 (exfat | ntfs | ntfs-ignoring-case) at $2/$1, its image beside.
mount_fuse_disk() {
    local kind=$1 point=$2/$1 image=$2/$1.img loop
    mkdir "$point"
    truncate -s 16M "$image"
    case $kind in
    exfat)
        mkfs.exfat "$image" >/dev/null || skip_check "mkfs.exfat failed"
        loop=$(losetup -f --show "$image") || skip_check "no loop device for the exFAT image"
        fuse_disk_loops+=("$loop")
        mount.exfat-fuse "$loop" "$point" >/dev/null || skip_check "exfat-fuse could not mount here"
        ;;
    ntfs | ntfs-ignoring-case)
        mkntfs -F -Q -q "$image" >/dev/null 2>&1 || skip_check "mkntfs failed"
        if [[ $kind == ntfs ]]; then
            ntfs-3g "$image" "$point" || skip_check "ntfs-3g could not mount here"
        else
            lowntfs-3g -o ignore_case "$image" "$point" || skip_check "lowntfs-3g could not mount here"
        fi
        ;;
    esac
    fuse_disk_points+=("$point")
}

# Unmounts every disk mount_fuse_disk mounted and frees their loop devices.
unmount_fuse_disks() {
    local point loop
    for point in "${fuse_disk_points[@]}"; do
        umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
    done
    for loop in "${fuse_disk_loops[@]}"; do
        losetup -d "$loop" 2>/dev/null || true
    done
}

# A game folder at $1 as a pak->zip change cut off on NTFS leaves it: the field and the record
# say zip, and the one archive has both names, data.zip and data.pak, on one file.
make_game_with_cut_off_rename() {
    make_small_game_folder "$1"
    printf 'zip\0' | dd of="$1/Corvan.exe" bs=1 seek="$suffix_offset" conv=notrunc status=none
    printf 'Corvan suffix change\nfrom pak\nto zip\n' >"$1/Corvan.exe.改名中"
    echo data >"$1/data.zip"
    ln "$1/data.zip" "$1/data.pak"
}
