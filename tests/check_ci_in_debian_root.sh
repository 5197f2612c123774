#!/usr/bin/env bash
# Runs CI (.ci/run) on a fresh clone of this checkout's HEAD inside a bare Debian 12 root, as on a
# new machine with nothing installed, not even git: the README's test command and the release
# steps must install all they need. The root has its own /proc and /dev and is taken down after.
# Usage: check_ci_in_debian_root.sh   (as root; takes as long as CI plus the packages' install)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/debian_root.sh"
trap remove_debian_root EXIT
make_debian_root

# A clone of what is committed, made outside the root, since the root has no git yet.
git clone -q "$root" "$target/root/corvan-suffix"
echo "Running CI in a bare Debian 12 root"
in_root bash -c 'cd /root/corvan-suffix && bash .ci/run'
