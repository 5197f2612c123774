#!/usr/bin/env bash
# Makes the release from the checked-out sources, in build/release/:
#   CorvanSuffix-<version>-win64.zip   CorvanSuffix.exe, 说明.txt (the players' README), LICENSE.txt
#   CorvanSuffix.exe                   the same program on its own, byte for byte the zip's one
#   corvan-suffix_<version>_amd64.deb  the Linux program, checked with lintian
#   SHA256SUMS                         the checksums of the three
# The programs are reproducible; file dates in the packages come from SOURCE_DATE_EPOCH, by
# default the time of the last commit. CORVAN_HOME_PAGE, the project's address, goes into
# 说明.txt. Installs missing Debian packages first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/common.sh
ensure_packages
export LC_ALL=C.UTF-8 TZ=UTC
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "$root is not a git checkout: set SOURCE_DATE_EPOCH to the release's time." >&2
        exit 1
    fi
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

cmake --workflow --preset release-windows --fresh
cmake --workflow --preset release-linux --fresh

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release-linux/CMakeCache.txt)
out=build/release
rm -rf "$out"
mkdir -p "$out"
cp build/release-windows/CorvanSuffix-"$version"-win64.zip build/release-windows/CorvanSuffix.exe \
    build/release-linux/corvan-suffix_"$version"_amd64.deb "$out"/

# The exe in the zip is the published exe: a player checks the unzipped one against SHA256SUMS.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$root/$out/CorvanSuffix-$version-win64.zip")
cmp "$unpacked/CorvanSuffix-$version-win64/CorvanSuffix.exe" "$out/CorvanSuffix.exe" ||
    { echo "The zip's CorvanSuffix.exe differs from the standalone one" >&2; exit 1; }

# 说明.txt names the project's address when CORVAN_HOME_PAGE gives it.
if grep -q '〈项目地址〉' "$unpacked/CorvanSuffix-$version-win64/说明.txt"; then
    echo "warning: 说明.txt names no project address; set CORVAN_HOME_PAGE for the release" >&2
fi
# The documents, the packed 说明.txt among them, name no version but the build's.
tests/check_document_versions.sh "$version" README.md docs/*.md packaging/linux/corvan-suffix.1.in \
    packaging/linux/corvan-suffix.desktop "$unpacked/CorvanSuffix-$version-win64/说明.txt"

# An error or a warning fails the release, as a differing exe does; notes are shown.
lintian --fail-on error,warning --display-info "$out"/corvan-suffix_"$version"_amd64.deb ||
    { echo "lintian found errors or warnings in the Debian package" >&2; exit 1; }

(cd "$out" && sha256sum CorvanSuffix-"$version"-win64.zip CorvanSuffix.exe \
    corvan-suffix_"$version"_amd64.deb >SHA256SUMS)
echo "Release $version in $out:"
(cd "$out" && ls -l && cat SHA256SUMS)
