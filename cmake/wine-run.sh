#!/bin/sh
# Runs a Windows program under Wine in the build tree's own prefix, without Wine's noise and
# without the Mono and Gecko install dialogs.
: "${WINEPREFIX:?set WINEPREFIX to the build tree's prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Keep one Wine server alive for a minute after the last program: each test then starts in a
# fraction of a second instead of booting Wine anew. Fails harmlessly when one already runs.
wineserver -p60 </dev/null >/dev/null 2>&1
exec wine "$@"
