#!/bin/sh
# Starts and stops the Wine session that the Windows tests of one ctest run share: the ctest
# fixture WineSession (see wine_session.cpp). The start returns once the session is up.
# Usage: session.sh start|stop WINE_RUN WINE_SESSION_EXE   (WINEPREFIX set, as by the test preset)
set -eu
action=$1
run=$2
session=$3
case $action in
start)
    # A session left behind by a run that was broken off ends first.
    "$run" "$session" stop
    ready=$(mktemp)
    trap 'rm -f "$ready"' EXIT
    # Detached from this script's output, which ctest reads until every writer has closed it.
    "$run" "$session" >"$ready" 2>/dev/null </dev/null &
    for _ in $(seq 1200); do
        grep -q '^ready' "$ready" && exit 0
        kill -0 $! 2>/dev/null || break
        sleep 0.1
    done
    echo "the Wine session did not come up" >&2
    exit 1
    ;;
stop)
    exec "$run" "$session" stop
    ;;
*)
    echo "usage: session.sh start|stop WINE_RUN WINE_SESSION_EXE" >&2
    exit 2
    ;;
esac
