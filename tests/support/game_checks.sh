# shellcheck shell=bash
# What the shell checks of the programs share: how a check fails, the programs it started ended on
# its exit, a work folder and a runtime folder of its own, a small game folder the programs start
# in without a question, and its suffix field read back. Reads the field's offset itself.
source "$(dirname "${BASH_SOURCE[0]}")/../../src/patcher/suffix_field.env"

# Ends the check with the message on standard error.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Ends the processes the check started, whose pids follow the signal $1, and waits for each;
# those already gone are passed over.
end_programs() {
    local signal=$1 pid
    shift
    for pid in "$@"; do
        kill "-$signal" "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# Makes the check's work folder, $work, and ends the programs whose pids it puts in $pids (with
# the signal $1) and removes the folder when the check exits.
use_work_folder() {
    work=$(mktemp -d)
    pids=()
    end_signal=$1
    trap 'end_programs "$end_signal" "${pids[@]}"; rm -rf "$work"' EXIT
}

# Gives the programs the check starts a runtime folder of the check's own, below $1: what they
# leave there is the check's to see, and it goes with the check's work folder.
use_own_runtime_folder() {
    export XDG_RUNTIME_DIR=$1/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# A game folder at $1: a small Corvan.exe with "pak" in its suffix field, and its backup, so that
# no question comes at the start.
make_small_game_folder() {
    mkdir "$1"
    head -c $((suffix_offset + 64)) /dev/zero >"$1/Corvan.exe"
    printf 'pak\0' | dd of="$1/Corvan.exe" bs=1 seek="$suffix_offset" conv=notrunc status=none
    cp "$1/Corvan.exe" "$1/Corvan.exe.备份"
}

# True when the suffix field of the Corvan.exe at $1 holds the suffix $2 and its zero byte.
field_is() {
    cmp -s <(head -c $((suffix_offset + 4)) "$1" | tail -c 4) <(printf '%s\0' "$2")
}
