#!/usr/bin/env bash
# Builds CorvanSuffix.exe twice from the same sources as a rebuilder would: from two copies of
# the sources at paths of different lengths, in two build folders, one build after the other
# (so at different times). Fails unless both programs have the same bytes; prints their SHA-256.
# SOURCE_DATE_EPOCH is unset: it would hide a time the linker writes, and the program must not
# depend on it.
# Usage: check_reproducible.sh   (run from anywhere, in a git checkout; installs missing Debian
# packages first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/common.sh"
ensure_packages
unset SOURCE_DATE_EPOCH
if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "$root is not a git checkout: git names the sources to build (tracked and new files)." >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sources as they are, committed or not, without the build trees and other ignored files.
copy_sources() {
    mkdir -p "$2"
    git -C "$1" ls-files -z --cached --others --exclude-standard |
        (cd "$1" && tar --null -T - -cf -) | tar -xf - -C "$2"
}

build() {
    local sources=$1 build=$2
    cmake --preset release-windows -S "$sources" -B "$build" >"$build.log" 2>&1 &&
        cmake --build "$build" --target CorvanSuffix -j2 >>"$build.log" 2>&1 ||
        { cat "$build.log" >&2; return 1; }
}

copy_sources "$root" "$work/a"
copy_sources "$root" "$work/second-copy-of-the-sources/at/a/longer/path"
build "$work/a" "$work/a-build"
sleep 1  # the link time would differ even if the first build were quicker than a second
build "$work/second-copy-of-the-sources/at/a/longer/path" "$work/b"

first=$work/a-build/CorvanSuffix.exe
second=$work/b/CorvanSuffix.exe
sha256sum "$first" "$second" | sed "s|$work/||"
if ! cmp "$first" "$second"; then
    echo "CorvanSuffix.exe is not reproducible: the two builds differ" >&2
    exit 1
fi
echo "CorvanSuffix.exe is reproducible"
