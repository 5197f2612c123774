#!/bin/sh
# Starts and stops the Wine session that the Windows tests of one ctest run share: the ctest
# fixture WineSession (see wine_session.cpp). The start returns once the session is up.
# Usage: session.sh start|stop WINE_RUN WINE_SESSION_EXE   (WINEPREFIX set, as by the test preset)
set -eu
action=$1
run=$2
session=$3
# How long the server outlives its last program: a run broken off leaves it no longer than it
# leaves wine_session itself (MaxLifeMs).
persistence=$((3 * 60 * 60))
case $action in
start)
    # What a run that was broken off left in the prefix ends first, programs and server, and so
    # does the server that listing the tests started, which ends a minute after its last program.
    wineserver -k 2>/dev/null || true
    wineserver -w
    # One server for the whole run, which no pause between two tests ends: it stays up until the
    # stop ends it. Wine's services start detached from this script's output, which ctest reads
    # until every writer has closed it.
    wineserver -p$persistence </dev/null >/dev/null 2>&1
    "$run" wineboot </dev/null >/dev/null 2>&1
    ready=$(mktemp)
    trap 'rm -f "$ready"' EXIT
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
    status=0
    "$run" "$session" stop || status=$?
    # The server, and any program a test left behind, end with the run.
    wineserver -k 2>/dev/null || true
    wineserver -w
    exit $status
    ;;
*)
    echo "usage: session.sh start|stop WINE_RUN WINE_SESSION_EXE" >&2
    exit 2
    ;;
esac
