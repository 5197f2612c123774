# shellcheck shell=bash
# Small disks of the kinds players keep games on, each a 16 MiB image of its own mounted through
# its FUSE driver, as this kernel has no exFAT or NTFS driver of its own: exFAT (exfat-fuse, on a
# loop device; no links, no rename that refuses to replace), NTFS (ntfs-3g; a rename that refuses
# to replace is a link and an unlink) and NTFS that ignores letter case (lowntfs-3g -o ignore_case,
# which lists every name in lower case). Uses the sourcing check's fail.

fuse_disk_points=()
fuse_disk_loops=()

# Ends the check as skipped (status 77), with the reason, where no such disk can be mounted.
require_fuse_disks() {
    local tool
    [[ $(id -u) == 0 ]] || { echo "skipped: mounting the disks needs root"; exit 77; }
    [[ -c /dev/fuse ]] || { echo "skipped: no /dev/fuse"; exit 77; }
    for tool in mkfs.exfat mount.exfat-fuse mkntfs ntfs-3g lowntfs-3g losetup; do
        command -v "$tool" >/dev/null ||
            { echo "skipped: no $tool (packages exfat-fuse exfatprogs ntfs-3g)"; exit 77; }
    done
}

# Mounts a new disk of the kind $1 (exfat | ntfs | ntfs-ignoring-case) at $2/$1, its image beside.
mount_fuse_disk() {
    local kind=$1 point=$2/$1 image=$2/$1.img loop
    mkdir "$point"
    truncate -s 16M "$image"
    case $kind in
    exfat)
        mkfs.exfat "$image" >/dev/null || fail "mkfs.exfat failed"
        loop=$(losetup -f --show "$image") || fail "no loop device for the exFAT image"
        fuse_disk_loops+=("$loop")
        mount.exfat-fuse "$loop" "$point" >/dev/null || fail "exfat-fuse did not mount"
        ;;
    ntfs | ntfs-ignoring-case)
        mkntfs -F -Q -q "$image" >/dev/null 2>&1 || fail "mkntfs failed"
        if [[ $kind == ntfs ]]; then
            ntfs-3g "$image" "$point" || fail "ntfs-3g did not mount"
        else
            lowntfs-3g -o ignore_case "$image" "$point" || fail "lowntfs-3g did not mount"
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
