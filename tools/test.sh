#!/usr/bin/env bash
# Builds the presets and runs every test: natively, natively again under AddressSanitizer and
# UBSan, under Wine on a virtual X display, and then each fuzz target for a bounded time.
# Installs missing Debian packages first. Fails when any test fails.
# Usage: test.sh [FUZZ_SECONDS_PER_TARGET]   (default 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/common.sh
ensure_packages

build_preset linux
ctest --preset linux

build_preset linux-asan
ctest --preset linux-asan

build_preset windows
wine_status=0
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows || wine_status=$?
# A Wine test that fails runs once more; each one that passed only then is named here.
sh tests/wine/report_retries.sh build/windows
[ "$wine_status" -eq 0 ] || exit "$wine_status"

bash tools/fuzz.sh "${1:-30}"
