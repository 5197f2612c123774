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

cmake --preset linux
cmake --build --preset linux
ctest --preset linux

cmake --preset linux-asan
cmake --build --preset linux-asan
ctest --preset linux-asan

cmake --preset windows
cmake --build --preset windows
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows

bash tools/fuzz.sh "${1:-30}"
