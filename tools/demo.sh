#!/usr/bin/env bash
# Builds CorvanSuffix.exe, makes a demo game folder and opens the tool there under Wine.
# Without a display it runs on a virtual one and saves screenshots instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/common.sh
ensure_packages

build_preset windows --target CorvanSuffix wine_prefix
use_build_wine_prefix "$root"

folder=$root/build/demo-game
tools/make-game-folder.sh "$folder"
cp build/windows/CorvanSuffix.exe "$folder/"
echo "Demo game folder: $folder"

if [ -n "${DISPLAY:-}" ]; then
    cd "$folder"
    exec wine CorvanSuffix.exe
fi
echo "No display: running on a virtual one and taking screenshots."
xvfb-run -a -s "-screen 0 1024x768x24" tools/screenshot.sh build/windows/CorvanSuffix.exe \
    build/demo-screenshots
