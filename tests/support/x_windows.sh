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

# What a player does with a program's windows, for the checks that drive the real programs; a
# window that does not come, go or get the focus in time fails the sourcing check (its fail).

# The id of the visible window whose title matches, once it is there (up to 20 s).
wait_for_titled() {
    wait_for_window --name "$1" || fail "no window named like '$1' appeared"
}

wait_until_gone() {
    for _ in $(seq 100); do
        xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
        visible_windows --name . | grep -qx "$1" || return 0
        sleep 0.2
    done
    fail "window $1 stayed"
}

# Presses a key in the window: its default button for Return, Cancel for Escape.
press_in() {
    xdotool windowfocus --sync "$1"
    xdotool key --clearmodifiers "$2"
}

# Answers the next prompt ("Tarrowby提示！") with its default button.
answer_prompt() {
    local id
    id=$(wait_for_titled Tarrowby)
    press_in "$id" Return
    wait_until_gone "$id"
}

# Waits until the window has the keyboard focus (up to 10 s).
wait_for_focus() {
    for _ in $(seq 200); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
        sleep 0.05
    done
    fail "window $1 did not get the keyboard focus"
}
