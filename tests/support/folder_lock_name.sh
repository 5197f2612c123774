# shellcheck shell=bash
# The game folder's lock file as the programs name it: FolderLockName, read from its one
# definition, so that the scripts never spell the name again.
folder_lock_name=$(sed -n 's/^inline constexpr std::string_view FolderLockName = "\([^"]*\)";$/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../../src/platform/instance_lock.hpp")
[[ -n $folder_lock_name ]] || {
    echo "no FolderLockName in src/platform/instance_lock.hpp" >&2
    exit 1
}
