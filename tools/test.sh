#!/usr/bin/env bash
# Builds the presets and runs every test: natively, natively again under AddressSanitizer and
# UBSan, under Wine on a virtual X display, and each fuzz target for a bounded time.
# Installs missing Debian packages first. Fails when any test fails.
# Usage: test.sh [FUZZ_SECONDS_PER_TARGET]   (default 30)
#
# Every preset is built first, one after the other, each with all cores. The Wine suite then runs
# beside the sanitizer suite and the fuzzing: it spends most of its time waiting for windows and
# for Wine's server, while those two keep the cores busy. The Wine tests judge no time, wait for
# what they mean to see rather than for a fixed while, and have timeouts of minutes; the suite
# passed unchanged beside two CPU hogs on both cores (docs/testing.md), and the sanitizer suite
# and the fuzz targets, one after the other, keep about one core busy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/common.sh
ensure_packages
started=$SECONDS

# The linux preset comes before windows: TwoSystemsOneFolder runs its Linux program.
for preset in linux windows linux-asan fuzz; do
    build_preset "$preset"
done

ctest --preset linux

# Its own display numbers, from 120 up, so that it never races the Qt tests' xvfb-run for one.
wine_log=build/windows/wine-suite.log
setsid xvfb-run -a -n 120 -s "-screen 0 1024x768x24" ctest --preset windows >"$wine_log" 2>&1 &
wine_group=$!
trap 'kill -- -"$wine_group" 2>/dev/null || true' EXIT
echo "== the Wine suite runs beside the sanitizer suite and the fuzzing; its output: $wine_log"

status=0
ctest --preset linux-asan || status=$?
bash tools/fuzz.sh "${1:-30}" || status=$?

wine_status=0
wait "$wine_group" || wine_status=$?
trap - EXIT
echo "== the Wine suite"
cat "$wine_log"
# A Wine test that fails runs once more; each one that passed only then is named here.
sh tests/wine/report_retries.sh build/windows
[ "$wine_status" -eq 0 ] || status=$wine_status
echo "== tools/test.sh took $((SECONDS - started)) s after the packages were in place"
exit "$status"
