#!/usr/bin/env bash
# Builds the native and the Windows presets and runs every test: natively, then under Wine on a
# virtual X display. Installs missing Debian packages first. Fails when any test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/common.sh
ensure_packages

cmake --preset linux
cmake --build --preset linux
ctest --preset linux

cmake --preset windows
cmake --build --preset windows
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows
