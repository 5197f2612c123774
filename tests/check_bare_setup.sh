#!/usr/bin/env bash
# Runs the README's two set-up commands in a clean Debian 12 root, as on a fresh machine: nothing
# installed but the minimal base (no git, no compiler), no LANG, a copy of the sources that is not
# a git checkout. The demo runs without a display, so it takes its screenshots on Xvfb; the test
# command runs with a short fuzzing time.
# Usage: check_bare_setup.sh [FUZZ_SECONDS_PER_TARGET]   (as root; default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/debian_root.sh"
trap remove_debian_root EXIT
make_debian_root

mkdir "$target/root/corvan"
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$target/root/corvan" -xf -
in_root apt-get update -q >/dev/null

echo "=== bash tools/demo.sh"
in_root bash -c 'cd /root/corvan && bash tools/demo.sh'
echo "=== bash tools/test.sh ${1:-5}"
in_root bash -c "cd /root/corvan && bash tools/test.sh ${1:-5}"
