# shellcheck shell=bash
# Window lookups with xdotool that stand other windows coming and going. Debian 12's xdotool ends
# with "X Error of failed request: BadWindow" when any window on the display is destroyed while
# it searches (a dialog closing, a tooltip); that says nothing about the window looked for, so
# such a search is made again.

# The ids of the visible windows that match xdotool search's options, one per line.
visible_windows() {
    local found
    for _ in $(seq 50); do
        found=$(xdotool search --onlyvisible "$@" 2>&1) || true
        if [[ $found != *'X Error of failed request'* ]]; then
            grep -E '^[0-9]+$' <<<"$found" || true
            return 0
        fi
        sleep 0.02
    done
    echo "xdotool search kept failing: $found" >&2
    return 1
}

# The id of the first visible window that matches, once there is one (up to 20 s).
wait_for_window() {
    local id
    for _ in $(seq 200); do
        id=$(visible_windows "$@" | head -n 1)
        if [[ -n $id ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
