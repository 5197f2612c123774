#!/bin/sh
# Fails when a shell script of the project does not parse. Every script is read by bash, which
# runs most of them and which people use to run one by hand; a script written for sh is read by
# sh (dash on Debian) as well, since the two disagree on some quoting.
# Usage: check_shell_syntax.sh SOURCE_DIR
set -u
cd "$1" || exit 2
status=0
for script in $(find . -path ./build -prune -o -type f \( -name '*.sh' -o -path ./.ci/run \) -print |
    sort); do
    bash -n "$script" || status=1
    if head -n 1 "$script" | grep -q '^#!/bin/sh'; then
        sh -n "$script" || status=1
    fi
done
exit $status
