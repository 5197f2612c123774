#!/usr/bin/env bash
# Fails when an include in the platform layer runs back up. The layer includes nothing of the
# layers above it ("patcher/", "app/"). Its files for one system are named by a variant at the end
# of the name: _posix and _linux, _win and _wine. A variant's file includes the headers of its own
# variant and of the one it builds on (_linux on _posix, _wine on _win), never those of the
# variant that builds on it or of the other system; a file of no variant includes none of them.
# Whether the program runs under Wine is asked only where the held folder's variant is chosen, in
# every layer.
# Usage: check_platform_includes.sh SOURCES (the folder of platform/, patcher/ and app/)
set -euo pipefail
sources=$1
folder=$sources/platform

# The variant in a file name, or nothing.
variant_of() {
    local stem=${1##*/}
    stem=${stem%.*}
    case $stem in
        *_posix) echo posix ;;
        *_linux) echo linux ;;
        *_win) echo win ;;
        *_wine) echo wine ;;
    esac
}

# The variants whose headers a file of variant $1 may include.
allowed_for() {
    case $1 in
        posix) echo posix ;;
        linux) echo "linux posix" ;;
        win) echo win ;;
        wine) echo "wine win" ;;
    esac
}

failed=0
shopt -s nullglob
for file in "$folder"/*.cpp "$folder"/*.hpp; do
    own=$(variant_of "$file")
    while IFS= read -r included; do
        header=${included#*\"}
        header=${header%%\"*}
        case $header in
            patcher/* | app/*)
                echo "${file##*/}: includes a layer above the platform: $header" >&2
                failed=1
                continue
                ;;
        esac
        theirs=$(variant_of "$header")
        if [[ -n $theirs && " $(allowed_for "$own") " != *" $theirs "* ]]; then
            echo "${file##*/}: of variant '${own:-none}' includes a header of variant '$theirs': $header" >&2
            failed=1
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done
# Whether the program runs under Wine is asked in one place: the factory of the held folder. The
# front ends' files lie in folders of their own below app/.
while IFS= read -r file; do
    if [[ $file != platform/held_folder_wine.cpp ]]; then
        echo "$file: asks whether it runs under Wine; only platform/held_folder_wine.cpp may" >&2
        failed=1
    fi
done < <(cd "$sources" && grep -rl --include='*.cpp' --include='*.hpp' 'wine_get_version' \
             platform patcher app 2>/dev/null | sort || true)
exit $failed
