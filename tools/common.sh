# Shared by the tools: installs the Debian packages the builds and tests need, and builds a preset.
# Sourced, not run.

# The game folders hold Chinese file names, and Wine maps Windows names to Unix ones through the
# locale's character set: under C or POSIX it cannot create them. C.UTF-8 is on every Debian
# system, so the tools use it whatever locale they were started in.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

CORVAN_PACKAGES=(
    cmake ninja-build g++ googletest qt6-base-dev strace       # native build and tests
    git                                                        # the release's sources and date
    qt6-translations-l10n xdotool xclip                        # the Qt window's texts and keys
    g++-mingw-w64-x86-64-posix                                 # Windows cross build
    wine wine64 fonts-wine xvfb xauth fonts-wqy-microhei       # running it under Wine
    x11-utils                                                  # xprop: the window's icons on X
    imagemagick locales                                        # screenshots (locales: the Chinese locale)
    clang libclang-rt-14-dev                                   # fuzzing with libFuzzer
    librsvg2-bin dpkg-dev lintian debootstrap                  # release packages and their tests
    libbenchmark-dev gnuplot-nox jq                            # benchmarks (tools/bench.sh)
    btrfs-progs                                                # the in-use check on btrfs (FileOnBtrfs)
    exfat-fuse exfatprogs ntfs-3g                              # the disks players keep games on
)

# Installs whatever of CORVAN_PACKAGES is missing; does nothing when all are there.
ensure_packages() {
    local missing=() package
    for package in "${CORVAN_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}

# The Windows build's own Wine prefix, quiet and without the Mono and Gecko dialogs.
use_build_wine_prefix() {
    export WINEPREFIX="$1/build/windows/wineprefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Configures and builds a preset; further arguments go to the build (for example --target NAME).
build_preset() {
    local preset=$1
    shift
    cmake --preset "$preset"
    cmake --build --preset "$preset" "$@"
}
