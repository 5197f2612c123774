#!/usr/bin/env bash
# Builds the presets and runs every test: natively, natively again under AddressSanitizer and
# UBSan, under Wine on a virtual X display, and each fuzz target for a bounded time.
# Installs missing Debian packages first. Fails when any test fails.
# Usage: test.sh [FUZZ_SECONDS_PER_TARGET]   (default 30)
#
# The Windows preset is built first (after the Linux program, which one Wine test runs), and its
# Wine suite, the longest and the one that mostly waits (for windows and for Wine's server),
# starts at once in the background; beside it the other presets are built and the native suite,
# the sanitizer suite and the fuzzing run, keeping the cores busy. The Wine tests judge no time,
# wait for what they mean to see rather than for a fixed while, and have timeouts of minutes; the
# suite passed unchanged beside two CPU hogs on both cores (docs/testing.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/common.sh
ensure_packages
started=$SECONDS

# The linux preset comes before windows: TwoSystemsOneFolder runs its Linux program.
build_preset linux
build_preset windows
wine_log=build/windows/wine-suite.log
setsid xvfb-run -a -n 120 -s "-screen 0 1024x768x24" ctest --preset windows >"$wine_log" 2>&1 &
wine_group=$!
trap 'kill -- -"$wine_group" 2>/dev/null || true' EXIT
echo "== the Wine suite runs beside the other builds and suites; its output: $wine_log"

for preset in linux-asan fuzz; do
    build_preset "$preset"
done

status=0
ctest --preset linux || status=$?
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
