#!/bin/sh
# Runs a Windows program under Wine in the build tree's own prefix, without Wine's noise and
# without the Mono and Gecko install dialogs.
: "${WINEPREFIX:?set WINEPREFIX to the build tree's prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
