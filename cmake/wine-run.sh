#!/bin/sh
# Runs a Windows program under Wine in the build tree's own prefix, without Wine's noise and
# without the Mono and Gecko install dialogs.
# (No apostrophe in the message: bash, unlike dash, reads one there as an opening quote.)
: "${WINEPREFIX:?set WINEPREFIX to the prefix in the build tree}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Start the Wine server and Wine's own services first, detached from this program's output, and
# keep them for a minute after the last program. Services started by the program itself would
# inherit its output and keep a test runner waiting for them; with the server up, each program
# starts in a fraction of a second. wineserver exits with 2 when a server already runs.
if wineserver -p60 </dev/null >/dev/null 2>&1; then
    wine wineboot </dev/null >/dev/null 2>&1
fi
exec wine "$@"
